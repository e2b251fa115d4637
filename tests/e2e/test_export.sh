# A user makes a three-frame animation on an odd-sized canvas and saves it as
# a GIF from "生成动画": the file holds the three frames at the canvas size.
# The same draft exported by tphcq-cli as a self-playing file plays its
# frames in a window of its own.
source "$(dirname "$0")/e2e_lib.sh"

make_pictures 301x201

start_editor
three_frames

file_menu $FILE_MAKE_ANIMATION
wait_until 15 "the export window" dialog_shown "生成动画"
EXPORT=$(dialog_named "生成动画")
xdotool windowfocus --sync "$EXPORT"
xdotool key alt+s
choose_file "保存" "$WORK/anim.gif"
# The question whether to open the result shares the window's caption.
two_windows() { [ "$(windows_named "生成动画" | grep -vx "$MAIN" | wc -l)" -ge 2 ]; }
wait_until 60 "the question after saving" two_windows
QUESTION=$(windows_named "生成动画" | grep -vx "$MAIN" | grep -vx "$EXPORT" | sed -n 1p)
xdotool windowfocus --sync "$QUESTION"
xdotool key Escape
[ -f "$WORK/anim.gif" ] || fail "the GIF was not written"
# Frames after the first hold only what changed: composed, each is the
# whole canvas; at 3 frames a second the delays keep the second (33, 34, 33).
expect_eq "$("$CONVERT" "$WORK/anim.gif" -coalesce -format '%w %h %T|' info:)" "301 201 33|301 201 34|301 201 33|" "GIF frames"
xdotool windowfocus --sync "$EXPORT"
xdotool key Escape
wait_until 15 "the export window to close" dialog_gone "生成动画"

save_draft "$WORK/anim.hccg"
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"

# A draft keeps no frame count of its own: three frames by default.
mkdir -p "$WORK/clihome"
printf '[设定]\r\n默认帧数=3\r\n' | iconv -f UTF-8 -t GBK >"$WORK/clihome/tphcq.ini"
"$TPHCQ_CLI" --home "$WORK/clihome" export "$WORK/anim.hccg" -o "$WORK/anim.exe" >"$WORK/cli.txt" 2>&1 || fail "tphcq-cli export: $(cat "$WORK/cli.txt")"
[ -x "$WORK/anim.exe" ] || fail "the self-playing file is not executable"
"$WORK/anim.exe" >"$WORK/player.log" 2>&1 &
PLAYER_PID=$!
player_shows_blue() {
    local id
    id=$(xdotool search --onlyvisible --pid "$PLAYER_PID" 2>/dev/null | sed -n 1p)
    [ -n "$id" ] || return 1
    import -window "$id" "$WORK/player.png" 2>/dev/null || return 1
    # The frames went through JPEG: blue within a few steps.
    local c
    c=$(pixel "$WORK/player.png" 10 10)
    [ $((16#${c:1:2})) -lt 40 ] && [ $((16#${c:5:2})) -gt 215 ]
}
wait_until 20 "the player showing frame 1" player_shows_blue
kill "$PLAYER_PID"
echo "PASS"
