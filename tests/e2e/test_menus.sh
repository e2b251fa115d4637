# The menus a user reaches from the keyboard: the animation command's hint,
# the about and settings windows, the property window toggle, and the
# context menus of the canvas and the timeline. "帮助文档" has its own run
# (test_help.sh), with a stand-in browser.
source "$(dirname "$0")/e2e_lib.sh"

start_editor

# One frame only: the animation command explains what is missing.
file_menu $FILE_MAKE_ANIMATION
accept_message "提示："

menu h 0
wait_until 15 "the about window" dialog_shown "关于"
read -r _ _ aw ah < <(geometry "$(dialog_named "关于")")
expect_eq "$aw x $ah" "341 x 151" "about window size"
accept_message "关于"

menu s 0
wait_until 15 "the settings window" dialog_shown "设置"
read -r _ _ sw sh < <(geometry "$(dialog_named "设置")")
expect_eq "$sw x $sh" "380 x 400" "settings window size"
xdotool windowfocus --sync "$(dialog_named "设置")"
xdotool key Escape
wait_until 15 "the settings window to close" dialog_gone "设置"

# "属性面板(&B)" hides the property window, and brings it back beside the
# main window even after it was moved away.
xdotool windowmove --sync "$PROPS" 900 400
menu g 0
wait_until 15 "the property window to hide" window_gone "属性设置"
menu g 0
wait_until 15 "the property window to come back" window_shown "属性设置"
beside() {
    read -r mx my _ _ < <(geometry "$MAIN")
    read -r px py pw _ < <(geometry "$(windows_named "属性设置" | sed -n 1p)")
    [ "$((px + pw))" = "$mx" ] && [ "$py" = "$my" ]
}
wait_until 15 "the property window beside the main window" beside

# Right-button release on the canvas and on the timeline strip pops up a
# menu at the pointer.
shoot_main "$WORK/shot.png"
top=$(canvas_top "$WORK/shot.png" "#FFFFFF")
[ -n "$top" ] || fail "no canvas found"
xdotool mousemove --window "$MAIN" 100 "$((top + 100))" click 3
wait_until 15 "the canvas's context menu" popup_open
read -r _ _ _ edit_menu_height < <(geometry "$(popup_id)")
xdotool key Escape
wait_until 15 "the context menu to close" popup_closed

# The strip's first cell is the current frame, painted black.
height=$("$IDENTIFY" -format %h "$WORK/shot.png")
strip_y=$(colours_of "$WORK/shot.png" "1x$((height - top - 480))+4+$((top + 480))" |
    awk '$3 == "#000000" && !found {print $2; found = 1}')
[ -n "$strip_y" ] || fail "no current frame cell on the timeline strip"
xdotool mousemove --window "$MAIN" 40 "$((strip_y + 5))" click 3
wait_until 15 "the timeline's context menu" popup_open
read -r _ _ _ animation_menu_height < <(geometry "$(popup_id)")
# "动画(&D)" holds seven items and a separator, "编辑(&B)" four items.
[ "$animation_menu_height" -gt "$edit_menu_height" ] ||
    fail "the timeline popped up a menu no taller than the edit menu"
xdotool key Escape
wait_until 15 "the context menu to close" popup_closed

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
