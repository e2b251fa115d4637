# A user imports a short video from "打开视频" (one picture element per video
# frame at the video's rate, the canvas taking the video's size), then three
# pictures picked together in the file chooser of "添加多张图片" as one
# sequence element, then a picture double-clicked in the "文件" tab, and
# saves a draft that holds all of it.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

# Five red frames, then five blue, at 5 frames per second.
ffmpeg -v error -f lavfi -i "color=c=red:s=64x48:r=5:d=1" -f lavfi -i "color=c=blue:s=64x48:r=5:d=1" \
    -filter_complex "[0:v][1:v]concat=n=2:v=1" -c:v libx264 -pix_fmt yuv420p "$WORK/clip one.mp4"
mkdir -p "$WORK/pics" "$WORK/browse/sub"
for c in red lime blue; do "$CONVERT" -size 30x20 "xc:$c" "$WORK/pics/$c.png"; done
"$CONVERT" -size 12x10 xc:yellow "$WORK/browse/sub/yellow.png"
"$CONVERT" -size 14x10 xc:white "$WORK/browse/white.png"

start_editor

# A button that opens a window of its own is focused and pressed with the
# space bar: the accessibility call would wait for that window to close.
press_key() {
    xdotool windowfocus --sync "$(windows_named "$1" | sed -n 1p)"
    $ATSPI focus "$1" "$2" || fail "no control $2 in $1"
    xdotool key space
}

file_menu $FILE_OPEN_VIDEO
wait_until 15 "the open video window" dialog_shown "打开视频"
xdotool windowfocus --sync "$(dialog_named "打开视频")"
# The label and its box share the name "视频路径："; the box is the
# window's first edit box.
$ATSPI focus "打开视频" "text#1" || fail "no path box in the open video window"
xdotool type --delay 5 "$WORK/clip one.mp4"
press "打开视频" "适应视频"
press "打开视频" "确定"
wait_until 60 "the video loaded and the window closed" dialog_gone "打开视频"

save_draft "$WORK/video.hccg"
"$TPHCQ_CLI" info "$WORK/video.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
grep -q "canvas: *64 x 48" "$WORK/info.txt" || fail "the canvas did not take the video's size: $(cat "$WORK/info.txt")"
grep -q "elements: *10$" "$WORK/info.txt" || fail "not one element per video frame: $(cat "$WORK/info.txt")"
expect_eq "$(awk '$1 == "10" {print $5}' "$WORK/info.txt")" "10..10" "the last video frame's span"
"$TPHCQ_CLI" render "$WORK/video.hccg" --frame 2 -o "$WORK/f2.png" >/dev/null
"$TPHCQ_CLI" render "$WORK/video.hccg" --frame 8 -o "$WORK/f8.png" >/dev/null
# JPEG and the video's colour space move the colours a little.
channels() { local c; c=$(pixel "$1" 30 20); echo "$((16#${c:1:2})) $((16#${c:5:2}))"; }
reddish() { read -r r b < <(channels "$1"); [ "$r" -gt 200 ] && [ "$b" -lt 60 ]; }
bluish() { read -r r b < <(channels "$1"); [ "$b" -gt 200 ] && [ "$r" -lt 60 ]; }
reddish "$WORK/f2.png" || fail "frame 2 is not the video's red: $(pixel "$WORK/f2.png" 30 20)"
bluish "$WORK/f8.png" || fail "frame 8 is not the video's blue: $(pixel "$WORK/f8.png" 30 20)"

# Three pictures picked together in the chooser make one sequence element.
file_menu $FILE_ADD_PICTURES
wait_until 15 "the new element dialog" dialog_shown "新建动画元素"
press_key "新建动画元素" "添加图像"
wait_until 15 "the file chooser" dialog_shown "选择文件对话框"
xdotool windowfocus --sync "$(dialog_named "选择文件对话框")"
$ATSPI focus "选择文件对话框" "text#1" || fail "no path box in the chooser"
xdotool key ctrl+a
xdotool type --delay 5 "$WORK/pics"
xdotool key Return
wait_until 15 "the pictures listed" $ATSPI centre "选择文件对话框" "red.png"
click_on() {
    local at
    at=$($ATSPI centre "$1" "$2") || fail "no entry $2 in $1"
    # shellcheck disable=SC2086
    xdotool mousemove $at click 1
}
click_on "选择文件对话框" "red.png"
xdotool key ctrl+a
press "选择文件对话框" "确定"
wait_until 15 "the chooser to close" dialog_gone "选择文件对话框"
wait_until 15 "the three pictures in the list" $ATSPI centre "新建动画元素" "blue.png"
press "新建动画元素" "为动态元素"
press "新建动画元素" "确定"
wait_until 15 "the new element dialog to close" dialog_gone "新建动画元素"

# The "文件" tab: a folder chosen with "浏览", a sub-folder entered and a
# picture in it added by double-clicks.
press "属性设置" "文件"
press_key "属性设置" "浏览"
choose_file "选择本地目录" "$WORK/browse"
double_click() {
    local at
    at=$($ATSPI centre "$1" "$2") || fail "no entry $2 in $1"
    # shellcheck disable=SC2086
    xdotool mousemove $at click --repeat 2 --delay 80 1
}
wait_until 15 "the folder listed" $ATSPI centre "属性设置" "sub"
double_click "属性设置" "sub"
wait_until 15 "the sub-folder entered" $ATSPI centre "属性设置" "yellow.png"
double_click "属性设置" "yellow.png"

save_draft "$WORK/all.hccg"
"$TPHCQ_CLI" info "$WORK/all.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
grep -q "elements: *12$" "$WORK/info.txt" || fail "not 10 video frames, a sequence and a picture: $(cat "$WORK/info.txt")"
expect_eq "$(awk '$1 == "11" {print $7}' "$WORK/info.txt")" "3" "pictures of the sequence element"
expect_eq "$(awk '$1 == "12" {print $9}' "$WORK/info.txt")" "12x10" "size of the picture from the 文件 tab"

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
