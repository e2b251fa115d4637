# "圈选": the region overlay opens over the frozen screen, a rectangle of
# bare desktop is dragged from (1200, 700) to (1400, 850) and taken by a
# double-click inside it; the preview shows that region, and recording three pictures of a
# changing desktop makes three elements of its size on a canvas of its size.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

start_editor
press() { $ATSPI press "$1" "$2" || fail "no control $2 in $1"; }
press "属性设置" "page tab#4"
set_text() {
    /usr/bin/python3 - "$(dirname "$0")" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import atspi
from gi.repository import Atspi
top = atspi.window(sys.argv[2])
boxes = [n for n in atspi.walk(top) if n.get_role_name() == "text" and n.get_name() == sys.argv[3]] if top else []
sys.exit(0 if boxes and Atspi.EditableText.set_text_contents(boxes[0], sys.argv[4]) else 1)
PY
}
set_text "属性设置" "录制帧数：" "3" || fail "no frame count box"

# The overlay: the one window of the editor as large as the screen.
overlay_id() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^tphcq$' 2>/dev/null || true); do
        [ "$(geometry "$id")" = "0 0 1600 1000" ] && { echo "$id"; return 0; }
    done
    return 1
}
overlay_shown() { overlay_id >/dev/null; }
overlay_gone() { ! overlay_shown; }
preview_is() {
    local id
    id=$(windows_named "预览图像" | sed -n 1p)
    [ -n "$id" ] && [ "$(geometry "$id" | cut -d' ' -f3-)" = "$1" ]
}

# "圈选" runs the overlay modally: focus the button and press it by key.
xdotool windowfocus --sync "$PROPS"
$ATSPI focus "属性设置" "圈选" || fail "no button 圈选"
xdotool key space
wait_until 15 "the region overlay" overlay_shown
xdotool mousemove --sync 1200 700 mousedown 1
xdotool mousemove --sync 1300 780 mousemove --sync 1400 850 mouseup 1
xdotool mousemove --sync 1300 780 click --repeat 2 --delay 60 1
wait_until 15 "the overlay to close" overlay_gone
wait_until 15 "the preview of the region" preview_is "201 151"

(
    i=0
    while :; do
        xsetroot -solid "$(printf '#%02x%02x%02x' $((i * 41 % 256)) $((i * 67 % 256)) $((i * 23 % 256)))"
        i=$((i + 1))
        sleep 0.1
    done
) &
CHANGER=$!
trap 'kill $CHANGER 2>/dev/null || true; cleanup' EXIT
press "属性设置" "录制"
wait_until 60 "the message at the frame limit" dialog_shown "$MAIN_CAPTION"
kill $CHANGER 2>/dev/null || true
accept_message

file_menu $FILE_SAVE_DRAFT
choose_file "另存为" "$WORK/region.hccg"
accept_message
"$TPHCQ_CLI" info "$WORK/region.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
grep -q "canvas: *201 x 151" "$WORK/info.txt" || fail "the canvas is not the region's size: $(cat "$WORK/info.txt")"
grep -q "elements: *3$" "$WORK/info.txt" || fail "not one element per picture: $(cat "$WORK/info.txt")"
expect_eq "$(awk '$1 == "3" {print $5, $9}' "$WORK/info.txt")" "3..3 201x151" "the last region picture"
stop_editor
echo "PASS"
