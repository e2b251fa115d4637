#!/usr/bin/env bash
# Start-up of the command-line program: `tphcq-cli --help` and the render of
# an empty 640 x 480 draft, each run N times (default 30) after two warm-up
# runs. Prints how many shared libraries the program loads and, per case,
# the minimum and median wall time and processor time (user + system) in
# milliseconds; the processor time is the steadier figure on a machine
# shared with other work. Not part of the tests.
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
python3 - "$work/empty.hccg" <<'PY'
import struct, sys
canvas = "[画板]\r\n宽=640\r\n高=480\r\n背景色=16777215".encode("gbk")
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<i", len(canvas)) + canvas + struct.pack("<i", 0))
PY

measure() {
    python3 - "$runs" "$@" <<'PY'
import resource, statistics, subprocess, sys, time
runs, name, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]

def once():
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    code = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if code != 0:
        sys.exit(f"{name}: exit code {code}: {' '.join(cmd)}")
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return wall * 1000, cpu * 1000

once()
once()
wall, cpu = zip(*(once() for _ in range(runs)))
print(f"{name:<13} wall min {min(wall):6.1f}  median {statistics.median(wall):6.1f} ms"
      f"   cpu min {min(cpu):6.1f}  median {statistics.median(cpu):6.1f} ms   ({runs} runs)")
PY
}

echo "$cli: $(ldd "$cli" | wc -l) shared libraries at start"
measure "--help" "$cli" --help
measure "empty render" "$cli" render "$work/empty.hccg" -o "$work/out.png"
[ -s "$work/out.png" ] || { echo "the empty render wrote no picture" >&2; exit 1; }
