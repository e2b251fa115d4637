# The editor starts with its main window and the property window beside it,
# shows the empty 680 x 480 canvas as a checkerboard, and empties its
# temporary picture folder when it closes.
source "$(dirname "$0")/e2e_lib.sh"

# A --home without its folder is refused before any window opens.
status=0
"$TPHCQ" --home >"$WORK/usage.log" 2>&1 || status=$?
expect_eq "$status" "2" "exit status of --home without a folder"
grep -q -- "--home" "$WORK/usage.log" || fail "the refusal does not name the option"

start_editor

read -r mx my mw mh < <(geometry "$MAIN")
read -r px py pw ph < <(geometry "$PROPS")
expect_eq "$((px + pw))" "$mx" "the property window's right edge meets the main window's left edge"
expect_eq "$py" "$my" "the property window's top"
expect_eq "$mw x $mh" "992 x 741" "the main window's size"

checkerboard_shown() {
    shoot_main "$WORK/start.png"
    [ -n "$(canvas_top "$WORK/start.png" "#FFFFFF")" ]
}
wait_until 15 "the checkerboard on the canvas" checkerboard_shown
top=$(canvas_top "$WORK/start.png" "#FFFFFF")
expect_eq "$(checker_extent "$WORK/start.png" "$top")" "680 480" "checkerboard extent"
# Beyond the canvas the window's own background shows, not more squares.
[ "$(pixel "$WORK/start.png" 700 "$((top + 1))")" != "#FFFFFF" ] || fail "the canvas is wider than 680"

# Files a crashed run left in the temporary folder go at the next exit.
temp="$HOME_DIR/lstpml"
[ -d "$temp" ] || fail "no temporary picture folder $temp"
echo leftover > "$temp/tp1.png"
mkdir -p "$temp/keep"
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
[ ! -e "$temp/tp1.png" ] || fail "the temporary picture survived the exit"
[ -d "$temp/keep" ] || fail "a sub-folder of the temporary folder was removed"
echo "PASS"
