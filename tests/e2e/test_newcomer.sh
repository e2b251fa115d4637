# A newcomer's first steps: Qt's file dialog reads Chinese, the property
# window is as tall as the main window with the format tab's last boxes in
# view, the status bar names the frames after every change and undo, and
# "复制帧" copies a frame that Ctrl+Z takes back.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

make_pictures
start_editor

caption() { xdotool getwindowname "$MAIN"; }
# status_shows TEXT: a status bar part reads exactly TEXT.
status_shows() { $ATSPI names "$(caption)" | grep -qx "label|$1"; }

# The file dialog's own buttons and labels in Chinese.
file_menu $FILE_OPEN_BACKGROUND
wait_until 15 "the file dialog" dialog_shown "打开"
$ATSPI names "打开" >"$WORK/dialog.txt"
grep -q "|取消$" "$WORK/dialog.txt" || fail "the file dialog has no 取消: $(cut -d'|' -f2 "$WORK/dialog.txt" | tr '\n' ' ')"
! grep -qx "push button|Cancel" "$WORK/dialog.txt" || fail "the file dialog reads English"
choose_file "打开" "$WORK/background.png"
wait_until 15 "the red background on the canvas" corner_shows "#FF0000"
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the blue picture on frame 1" corner_shows "#0000FF"

# As tall as the main window, the format tab's "显示到最后帧" and "循环播放"
# inside it without scrolling.
read -r _ py _ ph < <(geometry "$PROPS")
read -r _ my _ mh < <(geometry "$MAIN")
expect_eq "$py $ph" "$my $mh" "the property window's top and height"
press "属性设置" "格式"
for box in 显示到最后帧 循环播放; do
    read -r _ cy < <($ATSPI centre "属性设置" "$box") || fail "no $box"
    [ "$cy" -gt "$py" ] && [ "$cy" -lt "$((py + ph - 10))" ] || fail "$box at $cy is outside the window ($py..$((py + ph)))"
done

# The property grid ("属性" tab) shows the selected element's rows, with
# their light grey label cells, and is empty when nothing is selected.
grey_cells() {
    import -window "$PROPS" "$WORK/props.png"
    "$CONVERT" "$WORK/props.png" -format %c histogram:info:- | awk '/#C0C0C0/ {print $1 + 0; found = 1} END {if (!found) print 0}'
}
grid_filled() { [ "$(grey_cells)" -gt 400 ]; }
grid_empty() { [ "$(grey_cells)" -lt 50 ]; }
press "属性设置" "属性"
wait_until 10 "an empty grid before any selection" grid_empty
focus_main
xdotool mousemove --window "$MAIN" 10 "$((top + 10))" click 1
wait_until 10 "the picture's rows in the grid" grid_filled
at=$($ATSPI centre "$(caption)" "矩形") || fail "no rectangle tool"
xdotool mousemove $at click 1
wait_until 10 "the grid emptied with the selection" grid_empty
at=$($ATSPI centre "$(caption)" "选择") || fail "no select tool"
xdotool mousemove $at click 1

# The status bar from the start.
wait_until 10 "the current frame named" status_shows "当前帧：1"

# Frames 2..8, then the range 3..5 selected on the strip and deleted.
for i in 1 2 3 4 5 6 7; do menu d 0; done
wait_until 10 "frame 8 current" status_shows "当前帧：8"
wait_until 10 "the strip with cell 8 current" find_strip 8
focus_main
xdotool mousemove --window "$MAIN" "$(cell_x 3)" "$((strip_top + 8))" mousedown 1
for n in 4 5; do
    xdotool mousemove --window "$MAIN" "$(cell_x "$n")" "$((strip_top + 8))"
    sleep 0.05
done
xdotool mousemove --window "$MAIN" "$(($(cell_x 5) + 2))" "$((strip_top + 8))"
xdotool mouseup 1
wait_until 10 "the range named" status_shows "选中帧：3-5"
status_shows "当前帧：3" || fail "the current frame is not named beside the range"
menu d 3
wait_until 10 "the range gone from the status bar" status_shows "选中帧：3"
wait_until 10 "frame 3 still current" status_shows "当前帧：3"
focus_main
xdotool key ctrl+z
wait_until 10 "the status bar after the undo" status_shows "当前帧：3"

# "复制帧" on frame 1, which holds the picture: frame 2 shows it too.
click_cell 1
wait_until 10 "frame 1 current" status_shows "当前帧：1"
menu d 5
wait_until 10 "the copy current" status_shows "当前帧：2"
wait_until 15 "the picture on the copy" corner_shows "#0000FF"
save_draft "$WORK/copied.hccg"
"$TPHCQ_CLI" info "$WORK/copied.hccg" >"$WORK/info.txt" || fail "tphcq-cli info failed"
grep -q "^frames: *9$" "$WORK/info.txt" || fail "the copy is not a frame of its own: $(cat "$WORK/info.txt")"
grep -q "1\.\.2 " "$WORK/info.txt" || fail "the picture does not reach the copy: $(cat "$WORK/info.txt")"
focus_main
xdotool key ctrl+z
wait_until 15 "frame 2 without the picture after Ctrl+Z" corner_shows "#FF0000"

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
