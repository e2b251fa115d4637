# "圈选": the region overlay opens over the frozen screen, a rectangle of
# bare desktop is dragged from (1200, 700) to (1400, 850) and taken by a
# double-click inside it; the preview shows that region, and recording three pictures of a
# changing desktop makes three elements of its size on a canvas of its size.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

start_editor
press "属性设置" "page tab#4"
set_text "属性设置" "录制帧数：" "3" || fail "no frame count box"

preview_is() {
    local id
    id=$(windows_named "预览图像" | sed -n 1p)
    [ -n "$id" ] && [ "$(geometry "$id" | cut -d' ' -f3-)" = "$1" ]
}

choose_region
wait_until 15 "the preview of the region" preview_is "201 151"

start_desktop_changer
press "属性设置" "录制"
wait_until 60 "the message at the frame limit" dialog_shown "$MAIN_CAPTION"
stop_desktop_changer
accept_message

save_draft "$WORK/region.hccg"
"$TPHCQ_CLI" info "$WORK/region.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
grep -q "canvas: *201 x 151" "$WORK/info.txt" || fail "the canvas is not the region's size: $(cat "$WORK/info.txt")"
grep -q "elements: *3$" "$WORK/info.txt" || fail "not one element per picture: $(cat "$WORK/info.txt")"
expect_eq "$(awk '$1 == "3" {print $5, $9}' "$WORK/info.txt")" "3..3 201x151" "the last region picture"
stop_editor
echo "PASS"
