# The Debian package as a user's machine gets it, unpacked with dpkg-deb -x
# into a temporary root: the files in their places, the desktop entry, the
# draft file type and the software centre's description valid and naming
# each other, the dependencies, and lintian without an error. Then, from
# the unpacked root, on an X display of its own: the editor finds its guide
# under the root's usr/share/tphcq, keeps the user's files in the XDG
# folders and writes nothing into the root; tphcq-cli renders and exports
# the draft the editor saved, and the self-playing export (a copy of the
# root's player) plays.
#
#   bash tests/package/test_package.sh tphcq_VERSION_ARCH.deb
#
# scripts/test-package builds the package and runs this on it.
set -euo pipefail
START=$PWD
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)

if [ -z "${TPHCQ_E2E_ON_XVFB:-}" ]; then
    [ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 tphcq_VERSION_ARCH.deb" >&2; exit 2; }
    DEB=$(readlink -f "$1")
    ROOT=$(mktemp -d /tmp/tphcq-package-XXXXXX)
    # Removed by the run on the X display, which this process becomes.
    trap 'rm -rf "$ROOT"' EXIT
    fail() { echo "FAIL: $*" >&2; exit 1; }
    field() { dpkg-deb -f "$DEB" "$1"; }

    [ "$(field Package)" = tphcq ] || fail "package name $(field Package)"
    VERSION=$(field Version)
    expected=$(sed -n 's/^project(tphcq VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
    [ "$VERSION" = "$expected" ] || fail "package version $VERSION, the program's is $expected"
    # Depends: the libraries as dpkg-shlibdeps found them, the codec library
    # the programs open by name, the video encoder; no GraphicsMagick.
    depends=$(field Depends)
    echo "Depends: $depends"
    for wanted in libc6 libqt6widgets6 libqt6multimedia6 libopencv-core406 libopencv-imgcodecs406 ffmpeg; do
        grep -Eq "(^|, )$wanted( |,|$)" <<<"$depends" || fail "Depends lacks $wanted"
    done
    if grep -qi graphicsmagick <<<"$depends"; then fail "Depends names GraphicsMagick"; fi

    dpkg-deb -x "$DEB" "$ROOT"
    cd "$ROOT"
    # Everything lies under usr; the programs are executable.
    [ -z "$(find . -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside usr: $(ls)"
    for program in tphcq tphcq-cli tphcq-player; do
        [ -x "usr/bin/$program" ] || fail "no program usr/bin/$program"
    done
    for file in usr/share/applications/tphcq.desktop usr/share/mime/packages/tphcq-draft.xml \
        usr/share/icons/hicolor/scalable/apps/tphcq.svg usr/share/man/man1/tphcq.1.gz \
        usr/share/man/man1/tphcq-cli.1.gz usr/share/man/man1/tphcq-player.1.gz \
        usr/share/doc/tphcq/copyright usr/share/doc/tphcq/changelog.gz; do
        [ -s "$file" ] || fail "no file $file"
    done
    # The guide, file for file.
    diff -r "$SOURCE/doc/guide" usr/share/tphcq/guide || fail "the guide differs from doc/guide"
    for size in 16 22 24 32 48 64 128 256; do
        icon=usr/share/icons/hicolor/${size}x${size}/apps/tphcq.png
        [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon $icon"
    done

    # The desktop entry starts the editor on PATH with the draft; it, the
    # file type and the metainfo name each other.
    command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed (scripts/setup installs it)"
    desktop-file-validate usr/share/applications/tphcq.desktop || fail "desktop-file-validate"
    grep -qx 'Exec=tphcq %f' usr/share/applications/tphcq.desktop || fail "Exec line"
    grep -qx 'Icon=tphcq' usr/share/applications/tphcq.desktop || fail "Icon line"
    grep -qx 'MimeType=application/x-tphcq-draft;' usr/share/applications/tphcq.desktop || fail "MimeType line"
    metainfo=$(ls usr/share/metainfo/*.metainfo.xml)
    [ "$(wc -w <<<"$metainfo")" = 1 ] || fail "metainfo files: $metainfo"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    for wanted in '<launchable type="desktop-id">tphcq.desktop</launchable>' \
        '<mediatype>application/x-tphcq-draft</mediatype>' "<release version=\"$VERSION\"" \
        '<name xml:lang="zh_CN">朔岚图像合成</name>' '<screenshot type="default">'; do
        grep -qF "$wanted" "$metainfo" || fail "the metainfo lacks $wanted"
    done
    grep -q "<id>$(basename "$metainfo" .metainfo.xml)</id>" "$metainfo" || fail "metainfo named after another id"

    # A draft is of the draft type by its name and opens in tphcq.desktop,
    # as a file manager finds them (GIO, through the shared MIME database and
    # the desktop entries, with the editor on PATH) once the package is
    # installed, and as xdg-mime does.
    DATA="$ROOT/data"
    cp -r usr/share "$DATA"
    update-mime-database "$DATA/mime" >/dev/null
    update-desktop-database "$DATA/applications" >/dev/null 2>&1
    grep -qx '50:application/x-tphcq-draft:\*.hccg' "$DATA/mime/globs2" || fail "no glob *.hccg in the MIME database"
    printf 'x' >"$ROOT/walk.hccg"
    desktop_env=(env LC_ALL=C.UTF-8 PATH="$ROOT/usr/bin:$PATH" XDG_DATA_DIRS="$DATA" XDG_DATA_HOME="$ROOT/nothing"
        XDG_CONFIG_HOME="$ROOT/nothing" XDG_CONFIG_DIRS="$ROOT/nothing" XDG_CURRENT_DESKTOP= DE=generic)
    type=$("${desktop_env[@]}" gio info -a standard::content-type "$ROOT/walk.hccg" | sed -n 's/^ *standard::content-type: //p')
    expect() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
    expect "$type" application/x-tphcq-draft "a draft's type"
    expect "$("${desktop_env[@]}" gio mime application/x-tphcq-draft | sed -n 's/^Default application for .*: //p')" \
        tphcq.desktop "the program for drafts (GIO)"
    expect "$("${desktop_env[@]}" xdg-mime query default application/x-tphcq-draft)" tphcq.desktop \
        "the program for drafts (xdg-mime)"
    rm -rf "$DATA" "$ROOT/walk.hccg"

    # Every program answers its version without a display.
    expect "$(env -u DISPLAY usr/bin/tphcq-cli --version)" "tphcq-cli $VERSION" "tphcq-cli --version"
    expect "$(env -u DISPLAY usr/bin/tphcq --version)" "tphcq $VERSION" "tphcq --version"
    env -u DISPLAY usr/bin/tphcq-player --help | grep -q '^usage: tphcq-player' || fail "tphcq-player --help"

    # lintian: no error. Its warnings and notes are printed for the record.
    # An absent or crashing lintian prints no E: line either: it must have
    # run to its end, which without an error tag is status 0.
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
    lintian_status=0
    lintian_out=$(lintian --display-info "$DEB" 2>&1) || lintian_status=$?
    [ -n "$lintian_out" ] && printf 'lintian:\n%s\n' "$lintian_out"
    if grep -q '^E: ' <<<"$lintian_out"; then fail "lintian reports errors"; fi
    [ "$lintian_status" = 0 ] || fail "lintian did not finish its check (status $lintian_status)"

    # e2e_lib starts this script again on Xvfb by the path it was started as.
    cd "$START"
    export TPHCQ_PACKAGE_ROOT=$ROOT
    trap - EXIT
    set -- "$ROOT/usr/bin/tphcq" "$ROOT/usr/bin/tphcq-cli"
fi

# ---------------------------------------------------------------- on Xvfb
source "$SOURCE/tests/e2e/e2e_lib.sh"
ROOT=$TPHCQ_PACKAGE_ROOT
trap 'cleanup; rm -rf "$ROOT"' EXIT

# Nothing the programs do may change the unpacked root.
listing() { (cd "$ROOT" && find . -printf '%p %s %T@\n' | sort); }
listing >"$WORK/root-before.txt"

# The user's own folders, empty.
USER_HOME="$WORK/user"
mkdir -p "$USER_HOME"
export HOME="$USER_HOME" XDG_CONFIG_HOME="$USER_HOME/.config" XDG_CACHE_HOME="$USER_HOME/.cache"

# The desktop's browser: a stand-in that writes down the address it gets.
mkdir -p "$WORK/browser"
cat >"$WORK/browser/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$WORK/opened.txt"
EOF
chmod +x "$WORK/browser/xdg-open"
export PATH="$WORK/browser:$PATH"

make_pictures 301x201
# Started as the menu starts it: no --home.
"$TPHCQ" >>"$WORK/editor.log" 2>&1 &
APP_PID=$!
wait_until 30 "the main window" window_shown "$MAIN_CAPTION"
wait_until 30 "the property window" window_shown "属性设置"
MAIN=$(windows_named "$MAIN_CAPTION" | sed -n 1p)

menu h 1
wait_until 15 "the browser to be started" test -s "$WORK/opened.txt"
expect_eq "$(cat "$WORK/opened.txt")" "file://$ROOT/usr/share/tphcq/guide/index.html" "the guide the browser was given"

open_background
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the blue picture on frame 1" corner_shows "#0000FF"
for i in 1 2; do menu d 0; done
save_draft "$WORK/anim.hccg"
[ -d "$XDG_CACHE_HOME/tphcq/lstpml" ] || fail "no temporary picture folder in XDG_CACHE_HOME"
stop_editor
expect_eq "$EXIT_STATUS" "0" "the editor's exit status"
[ -f "$XDG_CONFIG_HOME/tphcq/tphcq.ini" ] || fail "no settings file in XDG_CONFIG_HOME"

# The render: frame 1, the picture over the background, at the canvas size.
"$TPHCQ_CLI" render "$WORK/anim.hccg" -o "$WORK/frame1.png" >"$WORK/cli.txt" 2>&1 ||
    fail "tphcq-cli render: $(cat "$WORK/cli.txt")"
expect_eq "$("$IDENTIFY" -format '%wx%h' "$WORK/frame1.png")" "301x201" "the rendered size"
expect_eq "$(pixel "$WORK/frame1.png" 10 10)" "#0000FF" "the picture in the render"
expect_eq "$(pixel "$WORK/frame1.png" 200 150)" "#FF0000" "the background in the render"

# The export: a self-playing file, the root's player with the animation
# appended. A draft keeps no frame count of its own: three by default.
mkdir -p "$WORK/clihome"
printf '[设定]\r\n默认帧数=3\r\n' | iconv -f UTF-8 -t GBK >"$WORK/clihome/tphcq.ini"
"$TPHCQ_CLI" --home "$WORK/clihome" export "$WORK/anim.hccg" -o "$WORK/anim.exe" >"$WORK/cli.txt" 2>&1 ||
    fail "tphcq-cli export: $(cat "$WORK/cli.txt")"
player="$ROOT/usr/bin/tphcq-player"
[ -x "$WORK/anim.exe" ] || fail "the self-playing file is not executable"
[ "$(stat -c %s "$WORK/anim.exe")" -gt "$(stat -c %s "$player")" ] || fail "the self-playing file carries no animation"
cmp -s -n "$(stat -c %s "$player")" "$player" "$WORK/anim.exe" || fail "the self-playing file is not the root's player"

# It plays its three frames in a window of its own.
"$WORK/anim.exe" --frames 3 >"$WORK/played.txt" 2>"$WORK/player.log" || fail "the player: $(cat "$WORK/player.log")"
expect_eq "$(tr '\n' ' ' <"$WORK/played.txt")" "1 2 3 " "the frames the player showed"

listing >"$WORK/root-after.txt"
diff "$WORK/root-before.txt" "$WORK/root-after.txt" >&2 || fail "the unpacked root changed"
echo "PASS"
