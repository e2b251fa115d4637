#!/usr/bin/env bash
# Peak memory and time of whole runs of tphcq-cli (info and render) and of
# the player on the hostile pictures of tphcq-bench-hostile, one line each:
#   bash bench/hostile_pictures.sh [BUILD_DIR] [OUT_DIR]
# Each run is stopped after 300 s. The peak is /usr/bin/time's maximum
# resident set size; "base" is the same program on a draft without pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="${2:-$build/hostile}"
cli="$build/tphcq-cli"
player="$build/tphcq-player"
"$build/bench/tphcq-bench-hostile" "$out"

measure() {  # label, command...
  local label="$1"
  shift
  local log
  log=$(mktemp)
  local status=0
  QT_QPA_PLATFORM=offscreen /usr/bin/time -v timeout 300 "$@" >"$log.out" 2>"$log" || status=$?
  local rss elapsed said
  rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$log")
  elapsed=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$log")
  said=$(grep -v -e '^\s' -e 'Command exited' "$log" | grep -m2 'tphcq' | tr '\n' ' ' || true)
  printf '%-34s %8.1f MB %10s s  exit %-3s %s\n' "$label" "$(echo "$rss / 1024" | bc -l)" "$elapsed" "$status" "$said"
  rm -f "$log" "$log.out"
}

printf '%-34s %11s %12s\n' "case" "peak RSS" "wall clock"
for c in none png-text-2g jpeg-scans jpeg-cut-comment jpeg-cut-swallowed jpeg-ff00 png-bad-crc; do
  measure "info $c" "$cli" info "$out/$c.hccg"
  measure "render $c" "$cli" render "$out/$c.hccg" -o "$out/$c.out.png"
done
measure "player, 2 frames of jpeg-scans" "$player" --package "$out/scans.package" --frames 2
