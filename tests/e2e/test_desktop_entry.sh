# The desktop entry scripts/run installs: drafts (*.hccg) are a file type of
# their own, opened by this build of the editor with the file's path.
set -euo pipefail
TPHCQ=$(readlink -f "$1")
WORK=$(mktemp -d /tmp/tphcq-desktop-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

XDG_DATA_HOME="$WORK/data" bash "$(dirname "$0")/../../scripts/install-desktop" "$TPHCQ"
entry="$WORK/data/applications/tphcq.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=\"$TPHCQ\" %f" "$entry" || fail "Exec line: $(grep ^Exec "$entry")"
grep -qx "MimeType=application/x-tphcq-draft;" "$entry" || fail "MimeType line"
grep -q '<glob pattern="\*.hccg"/>' "$WORK/data/mime/packages/tphcq-draft.xml" || fail "no glob for drafts"
grep -qx "Icon=tphcq" "$entry" || fail "Icon line: $(grep ^Icon "$entry")"
cmp -s "$(dirname "$0")/../../packaging/tphcq.svg" "$WORK/data/icons/hicolor/scalable/apps/tphcq.svg" || fail "no icon"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed (scripts/setup installs it)"
desktop-file-validate "$entry" || fail "invalid entry"

# A build folder whose path cannot stand in an Exec line is not registered.
mkdir -p "$WORK/odd\$dir"
cp "$TPHCQ" "$WORK/odd\$dir/tphcq"
XDG_DATA_HOME="$WORK/data2" bash "$(dirname "$0")/../../scripts/install-desktop" "$WORK/odd\$dir/tphcq" 2>/dev/null
[ ! -e "$WORK/data2/applications/tphcq.desktop" ] || fail "an unquotable path was registered"
echo "PASS"
