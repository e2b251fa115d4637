# A user records the whole screen for 20 pictures while the desktop changes
# colour (with "录制声音" ticked on a machine without a microphone), saves a
# draft holding one element per changed picture on a canvas of the screen's
# size, then opens the camera (a short video stands in for it) and sees its
# picture on the canvas change. The window picker picks the main window.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"
# A machine without a microphone, also where PulseAudio is installed (the
# microphone test uses it) and its client would start a server on demand.
export PULSE_SERVER="unix:$WORK/no-sound-server"

# A minute long: the camera plays the file in a loop, and two drafts saved
# some seconds apart on a loaded machine must not meet the same picture of a
# short loop.
ffmpeg -v error -f lavfi -i "testsrc=size=64x48:rate=10" -frames:v 600 -c:v mpeg4 "$WORK/camera.avi"
export TPHCQ_CAMERA="$WORK/camera.avi"

start_editor

status_has() { $ATSPI names "$MAIN_CAPTION" | grep -q -- "$1"; }

# The tab "录制" is the fourth.
press "属性设置" "page tab#4"
set_text "属性设置" "录制帧数：" "20" || fail "no frame count box"
press "属性设置" "录制声音"

# The desktop changes colour all the time the recording runs.
start_desktop_changer

# The first control named "录制" is the record button (the tab comes later).
press "属性设置" "录制"
wait_until 10 "the recording to start" status_has "帧数："
sound_line=$($ATSPI names "$MAIN_CAPTION" | grep -c "没有声音" || true)
wait_until 60 "the message at the frame limit" dialog_shown "$MAIN_CAPTION"
stop_desktop_changer
accept_message

save_draft "$WORK/screen.hccg"
"$TPHCQ_CLI" info "$WORK/screen.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
grep -q "canvas: *1600 x 1000" "$WORK/info.txt" || fail "the canvas is not the screen's size: $(cat "$WORK/info.txt")"
grep -q "elements: *20$" "$WORK/info.txt" || fail "not one element per changed picture: $(cat "$WORK/info.txt")"
expect_eq "$(awk '$1 == "1" {print $5, $9}' "$WORK/info.txt")" "1..1 1600x1000" "the first picture"
expect_eq "$(awk '$1 == "20" {print $5, $9}' "$WORK/info.txt")" "20..20 1600x1000" "the last picture"
[ "$sound_line" -ge 1 ] || fail "no line said the recording has no sound"

# The window picker: the button held down over the main window picks it and
# the preview window shows a picture of it, as large as the window.
press "属性设置" "选择窗口"
read -r mx my mw mh < <(geometry "$MAIN")
xdotool mousemove --sync $((mx + mw - 40)) $((my + mh - 8)) mousedown 1
wait_until 10 "the preview of the picked window" window_shown "预览图像"
xdotool mouseup 1
read -r _ _ pw ph < <(geometry "$(windows_named "预览图像" | sed -n 1p)")
expect_eq "$pw x $ph" "$mw x $mh" "the preview of the picked window"

# The camera: one element of the video's size, whose picture moves on.
press "属性设置" "打开"
take_draft() {
    save_draft "$1"
    "$TPHCQ_CLI" render "$1" --frame 1 -o "$1.png" >/dev/null || fail "cannot render $1"
}
take_draft "$WORK/camera1.hccg"
"$TPHCQ_CLI" info "$WORK/camera1.hccg" >"$WORK/info1.txt"
grep -q "elements: *21$" "$WORK/info1.txt" || fail "no camera element: $(cat "$WORK/info1.txt")"
expect_eq "$(awk '$1 == "21" {print $3, $5, $9}' "$WORK/info1.txt")" "11 1..1 64x48" "the camera element"
take_draft "$WORK/camera2.hccg"
difference=$(pixels_differing "$WORK/camera1.hccg.png" "$WORK/camera2.hccg.png" -crop 64x48+0+0)
[ "$difference" -gt 0 ] || fail "the camera picture did not change"
press "属性设置" "关闭"
stop_editor
echo "PASS"
