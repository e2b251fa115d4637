#!/usr/bin/env bash
# The GIF and MP4 export of tphcq-cli against ffmpeg on the same frames, in
# one run, for 30 and 300 frames at 1280 x 720 and 1920 x 1080 (the export
# benchmark scene, every element moving):
#   GIF: tphcq-cli export -o x.gif (rendering included) against ffmpeg's
#        two-pass palette (palettegen + paletteuse) on the composed PNG frames.
#   MP4: tphcq-cli export -o x.mp4 against ffmpeg alone on the same frames
#        with the export's own settings.
# For each: wall seconds, peak memory (MB), file size (MB), SSIM against the
# composed frames (both files decoded by ffmpeg, its ssim filter), and the
# wall-time ratio (ours / ffmpeg's).
#
#   bash bench/export_vs_ffmpeg.sh [BUILD_DIR] [CASES]
# CASES: "WIDTHxHEIGHT:FRAMES ..." (default: all four); FORMATS=gif or mp4
# limits the formats.
set -euo pipefail
BUILD=${1:-build}
CASES=${2:-"1280x720:30 1280x720:300 1920x1080:30 1920x1080:300"}
FORMATS=${FORMATS:-"gif mp4"}
CLI="$BUILD/tphcq-cli"
MAKE_CASE="$BUILD/bench/tphcq-bench-case"
for p in "$CLI" "$MAKE_CASE"; do
    [ -x "$p" ] || { echo "missing $p: build first (cmake --build $BUILD)" >&2; exit 2; }
done
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package time)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# "seconds peak-MB" of a command; its output goes to $WORK/last.log.
timed() {
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >"$WORK/last.log" 2>&1 ||
        { echo "failed: $* ($(tail -3 "$WORK/last.log"))" >&2; exit 1; }
    awk '{printf "%.2f %.0f", $1, $2 / 1024}' "$WORK/time.txt"
}
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", b / 1e6 }'; }
ssim() {
    ffmpeg -hide_banner -nostats -i "$1" -framerate 25 -i "$2/frame%04d.png" \
        -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim" -f null - 2>&1 |
        sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

printf '%-16s %-6s %-14s %8s %8s %8s %8s %7s\n' case format encoder seconds peakMB fileMB ssim ratio
for c in $CASES; do
    size=${c%%:*}
    frames=${c##*:}
    dir="$WORK/$c"
    "$MAKE_CASE" "${size%x*}" "${size#*x}" "$frames" "$dir" 2>"$WORK/case.log" ||
        { echo "the case $c cannot be made: $(cat "$WORK/case.log")" >&2; exit 1; }
    for format in $FORMATS; do
        read -r ours_s ours_mb <<<"$(timed "$CLI" --home "$WORK" export "$dir/case.hccg" -o "$dir/ours.$format")"
        if [ "$format" = gif ]; then
            read -r peer_s peer_mb <<<"$(timed ffmpeg -hide_banner -y -framerate 25 -i "$dir/frames/frame%04d.png" \
                -filter_complex "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse" "$dir/peer.gif")"
            peer="ffmpeg palette"
        else
            read -r peer_s peer_mb <<<"$(timed ffmpeg -hide_banner -threads 2 -y -r 25 -i "$dir/frames/frame%04d.png" \
                -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' -pix_fmt yuv420p "$dir/peer.mp4")"
            peer="ffmpeg alone"
        fi
        ratio=$(awk -v a="$ours_s" -v b="$peer_s" 'BEGIN { printf "%.2f", a / b }')
        printf '%-16s %-6s %-14s %8s %8s %8s %8s %7s\n' "$c" "$format" tphcq "$ours_s" "$ours_mb" \
            "$(megabytes "$dir/ours.$format")" "$(ssim "$dir/ours.$format" "$dir/frames")" "$ratio"
        printf '%-16s %-6s %-14s %8s %8s %8s %8s %7s\n' "$c" "$format" "$peer" "$peer_s" "$peer_mb" \
            "$(megabytes "$dir/peer.$format")" "$(ssim "$dir/peer.$format" "$dir/frames")" ""
    done
    rm -rf "$dir"
done
