# A user draws a filled rectangle over a background, sets the frame rate to
# 10 and "循环播放", saves a draft, and opens it in a new session: the canvas
# shows the very same pixels and the format tab the same values.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

make_pictures

start_editor
open_background

# "刷子类型": the filled brush, picked from the box on the "格式" tab.
press "属性设置" "格式"
at=$($ATSPI centre "属性设置" "空刷子") || fail "no brush box showing the hollow brush in force"
xdotool mousemove $at click 1
wait_until 10 "the brush list" popup_open
xdotool key Down Return
wait_until 10 "the brush list to close" popup_closed
# "帧率" 10 and "循环播放".
$ATSPI settext "属性设置" "3>text#1" "10" || fail "no frame-rate box"
xdotool windowfocus --sync "$PROPS"
$ATSPI focus "属性设置" "循环播放" || fail "no 循环播放 box"
xdotool key space
$ATSPI checked "属性设置" "循环播放" || fail "循环播放 did not check"

# The tool button clicked as a user would (the caption now tells unsaved
# work), then a drag on the canvas.
at=$($ATSPI centre "$(xdotool getwindowname "$MAIN")" "矩形") || fail "no rectangle tool"
xdotool mousemove $at click 1
focus_main
xdotool mousemove --window "$MAIN" 40 "$((top + 30))"
xdotool mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove --window "$MAIN" "$((40 + step * 30))" "$((top + 30 + step * 20))"
    sleep 0.05
done
xdotool mouseup 1
inside_filled() {
    shoot_main "$WORK/shot.png"
    [ "$(pixel "$WORK/shot.png" 110 "$((top + 80))")" != "#FF0000" ]
}
wait_until 15 "the filled rectangle" inside_filled
"$CONVERT" "$WORK/shot.png" -crop "300x200+0+$top" +repage -alpha off "$WORK/canvas-before.png"

save_draft "$WORK/filled.hccg"
"$TPHCQ_CLI" info "$WORK/filled.hccg" >"$WORK/info.txt" || fail "tphcq-cli could not read the draft"
grep -q "frame rate: *10 per second" "$WORK/info.txt" || fail "the draft lost the frame rate: $(cat "$WORK/info.txt")"
grep -q "loop: *yes" "$WORK/info.txt" || fail "the draft lost the loop: $(cat "$WORK/info.txt")"
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status of the first session"

start_editor "$WORK/home2"
file_menu $FILE_OPEN_DRAFT
choose_file "打开" "$WORK/filled.hccg"
wait_until 15 "the draft on the canvas" corner_shows "#FF0000"
wait_until 15 "the filled rectangle again" inside_filled
"$CONVERT" "$WORK/shot.png" -crop "300x200+0+$top" +repage -alpha off "$WORK/canvas-after.png"
expect_eq "$(pixels_differing "$WORK/canvas-before.png" "$WORK/canvas-after.png")" "0" "pixels that differ between the canvas before saving and after reopening"

$ATSPI names "属性设置" >"$WORK/names.txt"
grep -qx "combo box|10" "$WORK/names.txt" || fail "the frame-rate box does not show 10: $(grep -A1 '帧率' "$WORK/names.txt")"
$ATSPI checked "属性设置" "循环播放" || fail "循环播放 is not checked after reopening"
$ATSPI unchecked "属性设置" "显示到最后帧" || fail "显示到最后帧 is checked after reopening, or not there"

stop_editor
echo "PASS"
