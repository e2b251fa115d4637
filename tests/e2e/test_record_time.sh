# A user records a region over a clock that changes once a second, at 10
# frames a second for about 3 s: every capture tick is a frame, so the
# recording spans about 30 frames, each picture holds the frames it was on
# screen and the next follows it, in the order they were taken; the status
# bar counts the pictures while recording and after it.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

start_editor
press "属性设置" "格式"
$ATSPI settext "属性设置" "3>text#1" "10" || fail "no frame-rate box"
press "属性设置" "page tab#4"

# A region of bare desktop, 201 x 151.
choose_region

# The clock: the desktop takes colour i at second i, and the log says which.
(
    i=1
    while :; do
        colour=$(printf '#%02X%02X%02X' $((i * 37 % 256)) $((i * 91 % 256)) $((i * 53 % 256)))
        xsetroot -solid "$colour"
        echo "$colour" >>"$WORK/clock.txt"
        i=$((i + 1))
        sleep 1
    done
) &
CHANGER=$!
trap 'stop_desktop_changer; cleanup' EXIT

# The caption tells unsaved work (the frame rate changed): ask by the window.
status_has() { $ATSPI names "$(xdotool getwindowname "$MAIN")" | grep -q -- "$1"; }
started=$(now_ms)
press "属性设置" "录制"
wait_until 10 "the recording to count its pictures" status_has "帧数："
# The recording's length is what is being recorded, not a wait for work.
sleep 1.5
status_has "帧数：" || fail "the count left the status bar while recording"
sleep 1.5
press "属性设置" "停止"
stopped=$(now_ms)
stop_desktop_changer
status_has "帧数：" || fail "the count left the status bar when the recording stopped"

save_draft "$WORK/clock.hccg"
"$TPHCQ_CLI" info "$WORK/clock.hccg" >"$WORK/info.txt" || fail "tphcq-cli info: $(cat "$WORK/info.txt")"
frames=$(awk '$1 == "frames:" {print $2}' "$WORK/info.txt")
# Ten ticks a second for as long as the recording ran (the first one 0.2 s
# after the start); a loaded machine runs fewer, never more. Squeezed time
# gave 4 frames a second.
ticks=$(((stopped - started - 200) / 100 + 1))
[ "$frames" -le $((ticks + 1)) ] && [ "$frames" -ge $((ticks * 6 / 10)) ] ||
    fail "$((stopped - started)) ms at 10 frames a second made $frames frames: $(cat "$WORK/info.txt")"

# The pictures follow each other without a gap or an overlap, the last one
# reaching the last frame, and show the clock's colours in its order.
awk '$1 ~ /^[0-9]+$/ && $3 == "11" {print $1, $5}' "$WORK/info.txt" >"$WORK/spans.txt"
pictures=$(wc -l <"$WORK/spans.txt")
seconds=$(((stopped - started) / 1000))
[ "$pictures" -ge "$seconds" ] && [ "$pictures" -le $((seconds + 2)) ] ||
    fail "a clock of $((stopped - started)) ms made $pictures pictures: $(cat "$WORK/info.txt")"
# The clock's second whose colour the picture shows (the pictures are JPEG:
# within a few levels), empty for none.
second_showing() {
    awk -v want="$1" '
        function hex(h) { return index("0123456789ABCDEF", substr(h, 1, 1)) * 16 + index("0123456789ABCDEF", substr(h, 2, 1)) }
        function channel(c, i) { return hex(toupper(substr(c, 2 + 2 * i, 2))) }
        {
            worst = 0
            for (i = 0; i < 3; i++) {
                d = channel($1, i) - channel(want, i)
                if (d < 0) d = -d
                if (d > worst) worst = d
            }
            if (worst <= 6) { print NR; exit }
        }' "$WORK/clock.txt"
}
expected_first=1
last_position=0
while read -r index span; do
    first=${span%..*}
    last=${span#*..}
    expect_eq "$first" "$expected_first" "picture $index's first frame"
    [ "$last" -ge "$first" ] || fail "picture $index spans $span"
    expected_first=$((last + 1))
    "$TPHCQ_CLI" render "$WORK/clock.hccg" --frame "$first" -o "$WORK/frame$index.png" >/dev/null ||
        fail "cannot render frame $first"
    colour=$(pixel "$WORK/frame$index.png" 100 75)
    position=$(second_showing "$colour")
    [ -n "$position" ] || fail "picture $index shows $colour, which the clock never showed"
    [ "$position" -gt "$last_position" ] || fail "picture $index shows the clock's second $position after $last_position"
    last_position=$position
done <"$WORK/spans.txt"
expect_eq "$((expected_first - 1))" "$frames" "the last picture's last frame"
stop_editor
echo "PASS"
