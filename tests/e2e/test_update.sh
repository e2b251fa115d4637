# The update end to end: a copy of the editor in a program folder of its
# own asks a local server at start-up, shows "自动更新", and after "更新"
# fetches a signed package, keeps the user's ini file, ends, and the new
# editor (a script that leaves a marker) starts in its place. A package
# signed with another key installs nothing and says so.
export TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

SRC=$(cd "$(dirname "$0")/../../src" && pwd)
SIGN="$(dirname "$TPHCQ")/tphcq-sign"
[ -x "$SIGN" ] || fail "no signing tool beside the editor: $SIGN"
BUILT_IN_KEY=$(tr -d ' \n' <"$SRC/update/update_signing_key.pub")

"$SIGN" keygen "$WORK/test.key" "$WORK/test.pub" >/dev/null || fail "keygen"
TEST_KEY=$(tr -d ' \n' <"$WORK/test.pub")

# The update site: the answer and a package with a new "editor" that
# writes where it was started, with what.
SITE="$WORK/site"
mkdir -p "$SITE/gxxt" "$SITE/xiaz"
printf '2.0|a.zip|e2e\\nrun|0' >"$SITE/gxxt/Dgxsj.asp"
MARKER="$WORK/marker.txt"
/usr/bin/python3 - "$SITE/xiaz/a.zip" "$MARKER" <<'PY'
import sys, zipfile
path, marker = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    exe = zipfile.ZipInfo("tphcq")
    exe.external_attr = 0o100755 << 16
    exe.create_system = 3
    z.writestr(exe, "#!/bin/sh\necho \"new $*\" > '%s'\n" % marker)
    z.writestr("keep.ini", "theirs\n")
    z.writestr("docs/notes.txt", "notes\n")
PY
"$SIGN" sign "$WORK/test.key" "$SITE/xiaz/a.zip" || fail "signing the package"

PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$SITE" "$PORT" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
stop_server() { kill "$SERVER_PID" 2>/dev/null || true; }
trap 'stop_server; cleanup' EXIT
server_up() {
    /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$PORT/xiaz/a.zip.sig')"
}
wait_until 20 "the local update server" server_up

# program_folder DIR KEY: a copy of the editor whose built-in key is KEY,
# beside an ini file of the user's. Never the build's own editor.
program_folder() {
    local dir=$1 key=$2
    mkdir -p "$dir"
    cp "$TPHCQ" "$dir/tphcq"
    /usr/bin/python3 - "$dir/tphcq" "$BUILT_IN_KEY" "$key" <<'PY' || fail "could not give the copy the test key"
import sys
path, old, new = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
data = open(path, "rb").read()
if data.count(old) != 1:
    sys.exit("the built-in key is not in the program exactly once")
open(path, "wb").write(data.replace(old, new))
PY
    echo "mine" >"$dir/keep.ini"
}

# A settings file (GBK) naming the local server.
home_for() {
    mkdir -p "$1"
    printf '[设置]\n更新地址=http://127.0.0.1:%s\n' "$PORT" | iconv -f UTF-8 -t GBK >"$1/tphcq.ini"
}

UPDATE_CAPTION="tphcq--自动更新"

# The accessibility bus may be slow to answer on a busy machine: every look
# at it is polled.
shows() { $ATSPI names "$1" | grep -qF "$2"; }
press() { wait_until 30 "the control $2 in $1" $ATSPI press "$1" "$2"; }

# ---- a package signed with another key: refused, nothing changes
PROG_BAD="$WORK/prog-bad"
program_folder "$PROG_BAD" "$BUILT_IN_KEY"
home_for "$WORK/home-bad"
before=$(cd "$PROG_BAD" && find . -type f -exec md5sum {} + | sort)
TPHCQ="$PROG_BAD/tphcq" start_editor "$WORK/home-bad"
wait_until 30 "the update window" window_shown "$UPDATE_CAPTION"
wait_until 30 "the new version in the window" shows "$UPDATE_CAPTION" "label|2.0"
press "$UPDATE_CAPTION" "更新"
wait_until 30 "the refusal" dialog_shown "$MAIN_CAPTION"
wait_until 30 "the refusal saying what went wrong" shows "$MAIN_CAPTION" "更新失败！文件 a.zip 的签名不正确。"
accept_message "$MAIN_CAPTION"
kill -0 "$APP_PID" || fail "the editor ended after a refused update"
after=$(cd "$PROG_BAD" && find . -type f -exec md5sum {} + | sort)
expect_eq "$after" "$before" "the program folder after a refused update"
[ ! -e "$MARKER" ] || fail "something was started"
stop_editor

# ---- the package signed with the key the program knows: installed
PROG="$WORK/prog"
program_folder "$PROG" "$TEST_KEY"
home_for "$WORK/home"
TPHCQ="$PROG/tphcq" start_editor "$WORK/home"
wait_until 30 "the update window" window_shown "$UPDATE_CAPTION"
press "$UPDATE_CAPTION" "更新"
wait_until 60 "the new editor to start" test -s "$MARKER"
expect_eq "$(cat "$MARKER")" "new --home $WORK/home" "what the new editor was started with"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
expect_eq "$status" "0" "exit status of the replaced editor"
wait_until 20 "the script to remove itself" test ! -e "$PROG/update.sh"
grep -q "echo \"new" "$PROG/tphcq" || fail "the new editor is not in place"
[ -x "$PROG/tphcq" ] || fail "the new editor is not executable"
expect_eq "$(cat "$PROG/keep.ini")" "mine" "the user's ini file"
expect_eq "$(cat "$PROG/docs/notes.txt")" "notes" "a file of the package"
[ -z "$(find "$PROG" -name '*.tmp')" ] || fail "left-over .tmp files: $(find "$PROG" -name '*.tmp')"
[ ! -e "$WORK/home/lsml" ] || fail "the unpack folder was left"
echo "PASS"
