# A user clicks a picture with the select tool, drags it to a new place and
# takes the move back with Ctrl+Z: the canvas follows each step, and the draft
# saved after the move holds the new position.
source "$(dirname "$0")/e2e_lib.sh"

make_pictures

start_editor

# blue_at X Y: the canvas pixel (X, Y) shows the picture.
blue_at() {
    shoot_main "$WORK/shot.png"
    [ "$(pixel "$WORK/shot.png" "$1" "$((top + $2))")" = "#0000FF" ]
}
red_at() {
    shoot_main "$WORK/shot.png"
    [ "$(pixel "$WORK/shot.png" "$1" "$((top + $2))")" = "#FF0000" ]
}

open_background
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the blue picture on top" corner_shows "#0000FF"

# Press on the picture, drag by (100, 50) in steps, release.
focus_main
xdotool mousemove --window "$MAIN" 20 "$((top + 20))"
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$MAIN" "$((20 + step * 10))" "$((top + 20 + step * 5))"
done
xdotool mouseup 1
wait_until 15 "the picture at its new place" blue_at 125 70
wait_until 5 "the background where the picture was" red_at 10 10
expect_eq "$(run_length "$WORK/shot.png" 100 "$((top + 70))" 1 0 "#0000FF")" "50" "moved picture width"

save_draft "$WORK/moved.hccg"
"$TPHCQ_CLI" info "$WORK/moved.hccg" > "$WORK/info.txt" || fail "tphcq-cli could not read the draft"
grep -q "100,50" "$WORK/info.txt" || fail "the draft does not hold the moved position: $(cat "$WORK/info.txt")"

focus_main
xdotool key ctrl+z
wait_until 15 "the picture back at the corner after Ctrl+Z" blue_at 10 10

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
