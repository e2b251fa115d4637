# Shared helpers of the end-to-end runs: an X display of their own, the
# editor started on a fresh home folder, keyboard driving with xdotool, and
# pixel reading from screenshots. Sourced by tests/e2e/test_*.sh, which are
# run as: bash test_x.sh <path to tphcq> <path to tphcq-cli>.

set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <tphcq> <tphcq-cli>" >&2
    exit 2
fi
TPHCQ=$(readlink -f "$1")
TPHCQ_CLI=$(readlink -f "$2")

# Every run gets its own X server, so runs never see each other's windows.
# A run that finds controls by name (TPHCQ_E2E_ACCESSIBLE=1 before sourcing)
# also gets a session bus of its own for the accessibility bus, and a
# runtime folder of its own where that bus puts its socket (without one it
# goes to ~/.cache, shared by every run side by side).
if [ -z "${TPHCQ_E2E_ON_XVFB:-}" ]; then
    export TPHCQ_E2E_ON_XVFB=1
    if [ -n "${TPHCQ_E2E_ACCESSIBLE:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d /tmp/tphcq-e2e-runtime-XXXXXX)
        export XDG_RUNTIME_DIR TPHCQ_E2E_RUNTIME="$XDG_RUNTIME_DIR"
        exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
    fi
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
ATSPI="/usr/bin/python3 $(dirname "$0")/atspi.py"
# The server repeats a key xdotool holds down past its repeat delay, which a
# loaded machine can make it do between press and release: a doubled letter
# in a typed path, which the file dialog then refuses.
xset r off 2>/dev/null || true
if [ -n "${TPHCQ_E2E_ACCESSIBLE:-}" ]; then
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # The accessibility bus is started before the editor, which registers
    # with it only when it is already there.
    $ATSPI names "(none)" >/dev/null 2>&1 || true
fi

# ImageMagick's own programs, not whatever else may be called convert.
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=convert
IDENTIFY=/usr/bin/identify
[ -x "$IDENTIFY" ] || IDENTIFY=identify
COMPARE=/usr/bin/compare
[ -x "$COMPARE" ] || COMPARE=compare

WORK=$(mktemp -d /tmp/tphcq-e2e-XXXXXX)
APP_PID=""
MAIN=""
PROPS=""
MAIN_CAPTION="朔岚图像合成"

cleanup() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -KILL "$APP_PID" 2>/dev/null || true
    fi
    if [ -z "${KEEP_E2E_WORK:-}" ]; then rm -rf "$WORK"; fi
    if [ -n "${TPHCQ_E2E_RUNTIME:-}" ]; then rm -rf "$TPHCQ_E2E_RUNTIME"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    import -window root "$WORK/failure.png" 2>/dev/null && echo "screen at failure: $WORK/failure.png" >&2 || true
    [ -f "$WORK/editor.log" ] && { echo "--- editor output"; cat "$WORK/editor.log"; } >&2
    KEEP_E2E_WORK=1
    exit 1
}

now_ms() { date +%s%3N; }

# wait_until SECONDS DESCRIPTION COMMAND...: polls the command until it
# succeeds; fails the run when the deadline passes.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@" >/dev/null 2>&1; do
        if [ "$(now_ms)" -gt "$deadline" ]; then fail "timed out waiting for: $what"; fi
        sleep 0.05
    done
}

# Ids of the visible windows whose whole caption is the given text.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
window_shown() { [ -n "$(windows_named "$1")" ]; }
window_gone() { [ -z "$(windows_named "$1")" ]; }

# A visible window with the given caption other than the main window.
dialog_named() { windows_named "$1" | grep -vx "$MAIN" | sed -n 1p; }
dialog_shown() { [ -n "$(dialog_named "$1")" ]; }
dialog_gone() { [ -z "$(dialog_named "$1")" ]; }

# start_editor [HOME]: starts the editor and waits for both of its windows.
start_editor() {
    HOME_DIR=${1:-$WORK/home}
    mkdir -p "$HOME_DIR"
    "$TPHCQ" --home "$HOME_DIR" >>"$WORK/editor.log" 2>&1 &
    APP_PID=$!
    wait_until 30 "the main window" window_shown "$MAIN_CAPTION"
    wait_until 30 "the property window" window_shown "属性设置"
    MAIN=$(windows_named "$MAIN_CAPTION" | sed -n 1p)
    PROPS=$(windows_named "属性设置" | sed -n 1p)
}

# stop_editor [STATUS]: asks the editor to close (as a logout would), waits
# for it and fails the run unless it ended with STATUS (default 0); the exit
# status also goes to EXIT_STATUS.
stop_editor() {
    local wanted=${1:-0}
    kill -TERM "$APP_PID"
    local deadline=$(($(now_ms) + 20000))
    while kill -0 "$APP_PID" 2>/dev/null; do
        if [ "$(now_ms)" -gt "$deadline" ]; then fail "the editor did not exit"; fi
        sleep 0.05
    done
    EXIT_STATUS=0
    wait "$APP_PID" || EXIT_STATUS=$?
    APP_PID=""
    [ "$EXIT_STATUS" = "$wanted" ] || fail "the editor ended with status $EXIT_STATUS, not $wanted"
}

# pixels_differing A B [OPTION...]: how many pixels differ between two
# pictures (ImageMagick's absolute error count). compare exits 2 and prints
# its complaint where the count would be when it cannot read or match the
# pictures: that fails the run instead of passing for a difference.
pixels_differing() {
    local a=$1 b=$2 out status=0
    shift 2
    out=$("$COMPARE" -metric AE "$@" "$a" "$b" null: 2>&1) || status=$?
    if [ "$status" -gt 1 ] || ! [[ "$out" =~ ^[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?$ ]]; then
        fail "compare could not compare $a and $b (status $status): $out"
    fi
    awk -v n="$out" 'BEGIN { printf "%d\n", n }'
}

# geometry ID: prints "x y width height" of a window.
geometry() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '
        /^X=/ {x=$2} /^Y=/ {y=$2} /^WIDTH=/ {w=$2} /^HEIGHT=/ {h=$2}
        END {print x, y, w, h}'
}

focus_main() { xdotool windowfocus --sync "$MAIN"; }

# The id of the pop-up menu that is showing, if any: menus are the only
# windows of the editor that bypass the window manager.
popup_id() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^tphcq$' 2>/dev/null || true); do
        case "$(xwininfo -id "$id" 2>/dev/null)" in
            *"Override Redirect State: yes"*) echo "$id"; return 0 ;;
        esac
    done
    return 1
}
popup_open() { popup_id >/dev/null; }
popup_closed() { ! popup_open; }

# menu KEY DOWNS: opens a main menu by its Alt accelerator, moves down over
# the enabled items and runs the chosen one.
menu() {
    local key=$1 downs=$2
    focus_main
    xdotool key "alt+$key"
    wait_until 10 "the menu alt+$key" popup_open
    local i
    for ((i = 0; i < downs; i++)); do xdotool key Down; done
    xdotool key Return
}

# The file menu's enabled items, top to bottom.
FILE_OPEN_BACKGROUND=0
FILE_ADD_PICTURE=1
FILE_ADD_PICTURES=2
FILE_OPEN_VIDEO=3
FILE_SAVE_COMPOSITE=4
FILE_MAKE_ANIMATION=5
FILE_SAVE_DRAFT=6
FILE_OPEN_DRAFT=7
file_menu() { menu w "$1"; }

# choose_file CAPTION PATH: types a path into the file dialog's name box.
# A path the dialog refuses (a lost or doubled key) brings up its warning,
# of the same caption: that is closed and the path typed once more.
choose_file() {
    local caption=$1 path=$2
    wait_until 15 "the file dialog $caption" dialog_shown "$caption"
    local id attempt
    id=$(dialog_named "$caption")
    for attempt in 1 2; do
        xdotool windowfocus --sync "$id"
        xdotool key ctrl+a
        xdotool type --delay 5 "$path"
        xdotool key Return
        local deadline=$(($(now_ms) + 15000))
        while [ "$(now_ms)" -le "$deadline" ]; do
            dialog_gone "$caption" && return 0
            if [ "$(windows_named "$caption" | grep -vx "$MAIN" | wc -l)" -gt 1 ]; then
                echo "the file dialog $caption refused the typed path; typing it again" >&2
                xdotool windowfocus --sync "$(windows_named "$caption" | grep -vx "$MAIN" | grep -vx "$id" | sed -n 1p)"
                xdotool key Return
                wait_until 15 "the warning of $caption to close" test "$(windows_named "$caption" | grep -vx "$MAIN" | wc -l)" -eq 1
                continue 2
            fi
            sleep 0.05
        done
        break
    done
    fail "timed out waiting for: the file dialog $caption to close"
}

# open_background: "打开背景" with the fixture's red background picture,
# shown on the canvas ($top set to the canvas's first row).
open_background() {
    file_menu $FILE_OPEN_BACKGROUND
    choose_file "打开" "$WORK/background.png"
    wait_until 15 "the red background on the canvas" corner_shows "#FF0000"
}

# three_frames: the fixture's background and its blue picture on frame 1,
# then two frames added ("动画" menu), the third current.
three_frames() {
    open_background
    file_menu $FILE_ADD_PICTURE
    choose_file "打开" "$WORK/picture.png"
    wait_until 15 "the blue picture on frame 1" corner_shows "#0000FF"
    local i
    for i in 1 2; do menu d 0; done
}

# save_draft PATH: "保存草稿" to PATH, and the "保存完毕！" message closed.
save_draft() {
    file_menu $FILE_SAVE_DRAFT
    choose_file "另存为" "$1"
    accept_message
}

# accept_message CAPTION: waits for a message box and closes it with Enter.
accept_message() {
    local caption=${1:-$MAIN_CAPTION}
    wait_until 15 "a message titled $caption" dialog_shown "$caption"
    local id
    id=$(dialog_named "$caption")
    xdotool windowfocus --sync "$id"
    xdotool key Return
    wait_until 15 "the message $caption to close" dialog_gone "$caption"
}

# press WINDOW NAME: runs a control's first action through the
# accessibility bus (a click).
press() { $ATSPI press "$1" "$2" || fail "no control $2 in $1"; }

# set_text WINDOW NAME TEXT: puts the text into the edit box of that name
# (not its label of the same name) through the accessibility bus, where
# xdotool's typing may not reach.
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

# choose_region: "圈选" on the "录制" tab, and in its overlay (the one window
# of the editor as large as the screen) the bare desktop from (1200, 700) to
# (1400, 850) dragged and taken by a double-click inside it.
overlay_shown() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^tphcq$' 2>/dev/null || true); do
        [ "$(geometry "$id")" = "0 0 1600 1000" ] && return 0
    done
    return 1
}
overlay_gone() { ! overlay_shown; }
choose_region() {
    # "圈选" runs the overlay modally: focus the button and press it by key.
    xdotool windowfocus --sync "$PROPS"
    $ATSPI focus "属性设置" "圈选" || fail "no button 圈选"
    xdotool key space
    wait_until 15 "the region overlay" overlay_shown
    xdotool mousemove --sync 1200 700 mousedown 1
    xdotool mousemove --sync 1300 780 mousemove --sync 1400 850 mouseup 1
    xdotool mousemove --sync 1300 780 click --repeat 2 --delay 60 1
    wait_until 15 "the overlay to close" overlay_gone
}

# start_desktop_changer / stop_desktop_changer: the desktop's colour
# changes every 0.1 s in between, so every screen picture differs.
CHANGER=""
start_desktop_changer() {
    (
        i=0
        while :; do
            xsetroot -solid "$(printf '#%02x%02x%02x' $((i * 37 % 256)) $((i * 91 % 256)) $((i * 53 % 256)))"
            i=$((i + 1))
            sleep 0.1
        done
    ) &
    CHANGER=$!
    trap 'stop_desktop_changer; cleanup' EXIT
}
stop_desktop_changer() {
    if [ -n "$CHANGER" ]; then kill "$CHANGER" 2>/dev/null || true; fi
    CHANGER=""
}

# ---------------------------------------------------------------- pixels

# colours_of FILE GEOMETRY: "x y #RRGGBB" for every pixel of the cropped area
# (coordinates relative to the file).
colours_of() {
    "$CONVERT" "$1" -crop "$2" -depth 8 txt:- | awk -v geo="$2" '
        BEGIN { split(geo, g, /[x+]/); ox = g[3]; oy = g[4] }
        /^[0-9]/ {
            split($1, p, /[,:]/)
            print p[1] + ox, p[2] + oy, toupper(substr($3, 1, 7))
        }'
}

pixel() { colours_of "$1" "1x1+$2+$3" | awk '{print $3}'; }

# A screenshot of the main window, where the canvas sits at the left edge of
# the client area.
shoot_main() { import -window "$MAIN" "$1"; }

# canvas_top FILE COLOUR: the first row, in column 1 of the window, showing
# that colour; empty when there is none.
canvas_top() {
    local height
    height=$("$IDENTIFY" -format '%h' "$1")
    colours_of "$1" "1x${height}+1+0" | awk -v c="$2" '$3 == c && !found {print $2; found = 1}'
}

# run_length FILE X Y DX DY COLOUR: how many pixels from (X, Y) onwards in the
# direction (DX, DY) show the colour.
run_length() {
    local f=$1 x=$2 y=$3 dx=$4 dy=$5 c=$6 w h geo
    read -r w h < <("$IDENTIFY" -format '%w %h' "$f")
    if [ "$dx" -ne 0 ]; then geo="$((w - x))x1+$x+$y"; else geo="1x$((h - y))+$x+$y"; fi
    colours_of "$f" "$geo" | awk -v c="$6" '$3 != c {stop = 1} !stop {n++} END {print n + 0}'
}

# checker_extent FILE TOP: how many pixels along the canvas's first row and
# first column follow the 8 x 8 white / light grey checkerboard; prints
# "width height".
checker_extent() {
    local f=$1 top=$2 w h
    read -r w h < <("$IDENTIFY" -format '%w %h' "$f")
    local width height
    width=$(colours_of "$f" "${w}x1+0+$((top + 1))" | awk '
        { want = (int($1 / 8) % 2 == 0) ? "#FFFFFF" : "#CCCCCC"; if ($3 != want) stop = 1; if (!stop) n++ }
        END {print n + 0}')
    height=$(colours_of "$f" "1x$((h - top))+1+$top" | awk -v top="$top" '
        { want = (int(($2 - top) / 8) % 2 == 0) ? "#FFFFFF" : "#CCCCCC"; if ($3 != want) stop = 1; if (!stop) n++ }
        END {print n + 0}')
    echo "$width $height"
}

# The fixture most runs start from: a 300 x 200 red background picture
# (another size when given) and a 50 x 40 blue picture, in $WORK.
make_pictures() {
    "$CONVERT" -size "${1:-300x200}" xc:'#FF0000' "$WORK/background.png"
    "$CONVERT" -size 50x40 xc:'#0000FF' "$WORK/picture.png"
}

# corner_shows COLOUR: the canvas's top-left corner in the main window,
# found by its colour; sets $top to the canvas's first row.
corner_shows() {
    shoot_main "$WORK/shot.png"
    top=$(canvas_top "$WORK/shot.png" "$1")
    [ -n "$top" ] && [ "$(pixel "$WORK/shot.png" 0 "$top")" = "$1" ]
}

# The timeline strip starts 2 pixels into the client area, cells 9 pixels
# apart. find_strip CURRENT sets strip_top to its top: the first row where
# the current cell's middle is black and another frame's cell (1, or 2 when
# 1 is current) light grey.
find_strip() {
    local shot="$WORK/strip.png"
    shoot_main "$shot"
    local x_black x_grey
    x_black=$(cell_x "$1")
    x_grey=$(cell_x "$([ "$1" = 1 ] && echo 2 || echo 1)")
    strip_top=$(colours_of "$shot" "1x$("$IDENTIFY" -format '%h' "$shot")+$x_black+0" |
        awk '$3 == "#000000" {print $2}' | while read -r y; do
            if [ "$(pixel "$shot" "$x_grey" "$((y + 5))")" = "#ECECEC" ]; then echo "$y"; break; fi
        done)
    [ -n "$strip_top" ]
}
cell_x() { echo $((2 + ($1 - 1) * 9 + 5)); }
click_cell() {
    focus_main
    xdotool mousemove --window "$MAIN" "$(cell_x "$1")" "$((strip_top + 8))" click 1
}

expect_eq() {
    if [ "$1" != "$2" ]; then fail "$3: expected '$2', got '$1'"; fi
}
