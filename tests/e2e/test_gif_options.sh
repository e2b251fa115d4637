# A user exports a three-frame animation from "生成动画" as a GIF of 16
# colours and as an animated WebP, then a large animation as a GIF of at
# most 0.5 MB, whose question says what was given up to fit and, answered
# 是, hands the file to the desktop's opener (a stand-in xdg-open records
# it); tphcq-cli does the same from the shell, and on a disk that fills up
# it says "生成失败！" and leaves no file behind.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

make_pictures 301x201
# The desktop's opener, as the editor finds it on PATH: a stand-in that
# writes down what it was given.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened.txt"\n' "$WORK" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"
opened() { [ -s "$WORK/opened.txt" ]; }
"$CONVERT" -size 1280x720 xc: +noise Random "$WORK/noise.png"

start_editor
three_frames
# A rectangle drawn on frame 3 and another on frame 2, so no two frames are
# alike (an encoder may merge frames that are).
drag_rectangle() {
    focus_main
    xdotool mousemove --window "$MAIN" "$1" "$((top + 100))"
    xdotool mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove --window "$MAIN" "$(($1 + step * 10))" "$((top + 100 + step * 10))"
        sleep 0.05
    done
    xdotool mouseup 1
}
at=$($ATSPI centre "$(xdotool getwindowname "$MAIN")" "矩形") || fail "no rectangle tool"
xdotool mousemove $at click 1
wait_until 10 "the strip with frame 3 current" find_strip 3
drag_rectangle 150
click_cell 2
wait_until 10 "frame 2 current" find_strip 2
drag_rectangle 220

# export FILE: "保存(&S)" in the export window to FILE, and the question
# whether to open it answered No.
EXPORT=""
open_export() {
    file_menu $FILE_MAKE_ANIMATION
    wait_until 15 "the export window" dialog_shown "生成动画"
    EXPORT=$(dialog_named "生成动画")
}
two_windows() { [ "$(windows_named "生成动画" | grep -vx "$MAIN" | wc -l)" -ge 2 ]; }
export_to() {
    xdotool windowfocus --sync "$EXPORT"
    xdotool key alt+s
    choose_file "保存" "$1"
    wait_until 120 "the question after saving $1" two_windows
    local question
    question=$(windows_named "生成动画" | grep -vx "$MAIN" | grep -vx "$EXPORT" | sed -n 1p)
    xdotool windowfocus --sync "$question"
    xdotool key Escape
    wait_until 15 "the question to close" test "$(windows_named "生成动画" | grep -vx "$MAIN" | wc -l)" -eq 1
}
# type_into NAME TEXT: replaces a spin box's value as typed from the keyboard.
type_into() {
    $ATSPI focus "生成动画" "$1" || fail "no control $1"
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Tab
}

open_export
type_into "颜色数" 16
export_to "$WORK/anim.gif"
expect_eq "$("$CONVERT" "$WORK/anim.gif" -coalesce -format '%w %h %T|' info:)" "301 201 33|301 201 34|301 201 33|" "GIF frames"
colours=$("$CONVERT" "$WORK/anim.gif[0]" -format '%k' info:)
[ "$colours" -le 16 ] || fail "the first frame has $colours colours, not at most 16"

press "生成动画" "WEBP格式"
export_to "$WORK/anim.webp"
# The frames and their durations, read from the file's chunks.
webp=$(python3 - "$WORK/anim.webp" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WEBP", "not a WebP"
at, durations, loops = 12, [], None
while at + 8 <= len(data):
    tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    if tag == b"ANIM":
        loops = struct.unpack("<H", body[4:6])[0]
    if tag == b"ANMF":
        durations.append(int.from_bytes(body[12:15], "little"))
    at += 8 + size + (size & 1)
print(len(durations), durations[0], loops)
PY
)
expect_eq "$webp" "3 333 0" "WebP frames, the first frame's duration and the loop"
xdotool windowfocus --sync "$EXPORT"
xdotool key Escape
wait_until 15 "the export window to close" dialog_gone "生成动画"
save_draft "$WORK/small.hccg"

# A large animation: a noise background nothing compresses.
file_menu $FILE_OPEN_BACKGROUND
choose_file "打开" "$WORK/noise.png"
save_draft "$WORK/big.hccg"
"$TPHCQ_CLI" info "$WORK/big.hccg" | grep -q "1280" || fail "the noise background did not take: $("$TPHCQ_CLI" info "$WORK/big.hccg")"

open_export
# The window opens as the last export of the session left it: WebP, 16
# colours. This one is a GIF of every colour.
$ATSPI checked "生成动画" "WEBP格式" || fail "the export window did not open at the format last used"
press "生成动画" "GIF格式"
type_into "颜色数" 256
press "生成动画" "不超过"
type_into "大小上限" 0.5
# Saved, and the question answered 是: it names what was given up to fit.
xdotool windowfocus --sync "$EXPORT"
xdotool key alt+s
choose_file "保存" "$WORK/big.gif"
wait_until 120 "the question after saving big.gif" two_windows
$ATSPI names "生成动画" >"$WORK/question.txt"
grep -q "动画已生成，是否打开？" "$WORK/question.txt" || fail "no open question: $(cat "$WORK/question.txt")"
grep -q "为不超过 0.5 MB，已改为 .* 色、原尺寸的 .*%，文件 .* MB" "$WORK/question.txt" ||
    fail "the question does not say what was given up: $(cat "$WORK/question.txt")"
[ ! -e "$WORK/opened.txt" ] || fail "the file was opened before the question was answered"
xdotool windowfocus --sync "$(windows_named "生成动画" | grep -vx "$MAIN" | grep -vx "$EXPORT" | sed -n 1p)"
$ATSPI focus "生成动画" "是" || fail "no button 是 in the question"
xdotool key space
wait_until 15 "the question to close" test "$(windows_named "生成动画" | grep -vx "$MAIN" | wc -l)" -eq 1
wait_until 15 "the opener to be given the file" opened
expect_eq "$(sed -e 's|^file://||' "$WORK/opened.txt")" "$WORK/big.gif" "the file handed to the desktop's opener"
size=$(stat -c %s "$WORK/big.gif")
[ "$size" -le 500000 ] || fail "big.gif has $size bytes, more than 0.5 MB"
[ "$size" -ge 200000 ] || fail "big.gif has $size bytes: far more was given up than needed"
expect_eq "$("$CONVERT" "$WORK/big.gif" -coalesce -format '%T|' info:)" "33|34|33|" "the limited GIF's frames"
xdotool windowfocus --sync "$EXPORT"
xdotool key Escape
wait_until 15 "the export window to close" dialog_gone "生成动画"
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"

# The same from the shell: it says what it gave up.
"$TPHCQ_CLI" export "$WORK/big.hccg" -o "$WORK/cli.gif" --max-size 0.5 --colors 64 --loop 2 >"$WORK/cli.txt" 2>&1 ||
    fail "tphcq-cli export: $(cat "$WORK/cli.txt")"
grep -q "为不超过 0.5 MB，已改为 16 色" "$WORK/cli.txt" || fail "no word of what was given up: $(cat "$WORK/cli.txt")"
[ "$(stat -c %s "$WORK/cli.gif")" -le 500000 ] || fail "cli.gif is larger than 0.5 MB"

# A disk that fills up (a file size limit of 100 KiB stands in for it):
# the export fails, says so, and leaves neither the file nor a part of it.
for out in full.gif full.mp4; do
    status=0
    (trap '' XFSZ; ulimit -f 100; exec "$TPHCQ_CLI" export "$WORK/big.hccg" -o "$WORK/$out") >"$WORK/full.txt" 2>&1 || status=$?
    expect_eq "$status" "4" "exit status of $out on a full disk"
    grep -q "生成失败！" "$WORK/full.txt" || fail "$out on a full disk: $(cat "$WORK/full.txt")"
    [ ! -e "$WORK/$out" ] || fail "$out was left behind"
    ! ls -a "$WORK" | grep -q "partial" || fail "a partial file was left behind: $(ls -a "$WORK")"
done
echo "PASS"
