#!/usr/bin/env bash
# Start-up of the command-line program: `tphcq-cli --help` and the render of
# an empty 640 x 480 draft, each run N times (default 30) after two warm-up
# runs; prints min, median and mean in milliseconds, and how many shared
# libraries the program loads. Not part of the tests.
#
#   bash bench/startup.sh [build/tphcq-cli] [N]
set -euo pipefail
cli=${1:-"$(dirname "$0")/../build/tphcq-cli"}
runs=${2:-30}
[ -x "$cli" ] || { echo "no program at $cli (build first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A draft by hand: the canvas block (GBK text, 32-bit length before it) and
# an empty background picture; no elements.
python3 - "$work/empty.hccg" <<'EOF'
import struct, sys
canvas = "[画板]\r\n宽=640\r\n高=480\r\n背景色=16777215".encode("gbk")
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<i", len(canvas)) + canvas + struct.pack("<i", 0))
EOF

measure() {
    local name=$1
    shift
    "$@" >/dev/null 2>&1 || { echo "$name: failed: $*" >&2; exit 1; }
    "$@" >/dev/null 2>&1
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | python3 -c '
import statistics, sys
name = sys.argv[1]
t = sorted(int(x) / 1000 for x in sys.stdin)
print(f"{name:<14} min {t[0]:7.1f} ms   median {statistics.median(t):7.1f} ms   mean {statistics.mean(t):7.1f} ms   ({len(t)} runs)")
' "$name"
}

echo "$cli: $(ldd "$cli" | wc -l) shared libraries at start"
measure "--help" "$cli" --help
measure "empty render" "$cli" render "$work/empty.hccg" -o "$work/out.png"
