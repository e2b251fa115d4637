# A user adds frames from the animation menu, clicks frames on the strip and
# sees the canvas follow, deletes the frame a picture lives on and takes the
# deletion back with Ctrl+Z.
source "$(dirname "$0")/e2e_lib.sh"

make_pictures

start_editor

corner_is() {
    shoot_main "$WORK/shot.png"
    [ "$(pixel "$WORK/shot.png" 10 "$((top + 10))")" = "$1" ]
}

open_background
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the blue picture on frame 1" corner_is "#0000FF"

# "添加帧(&T)" four times: frame 5 is current and the picture is not on it.
for i in 1 2 3 4; do menu d 0; done
wait_until 15 "frame 5 without the picture" corner_is "#FF0000"
wait_until 10 "the strip with cell 5 current" find_strip 5

click_cell 1
wait_until 15 "the picture back on frame 1" corner_is "#0000FF"
click_cell 3
wait_until 15 "frame 3 without the picture" corner_is "#FF0000"

# Frame 1 deleted: the picture, which lived only there, goes with it.
click_cell 1
wait_until 15 "frame 1 shown" corner_is "#0000FF"
menu d 3
wait_until 15 "the picture gone with its frame" corner_is "#FF0000"
focus_main
xdotool key ctrl+z
wait_until 15 "the picture back after Ctrl+Z" corner_is "#0000FF"

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
