#!/usr/bin/env bash
# The Windows build under Wine against the Linux build, side by side in one
# hyperfine run per position: murtlex-tool think at depth 6 (seed 1) from
# three positions (the opening, a Sicilian middlegame, a tactical
# middlegame), the Windows time including Wine's start of a process (the
# Wine server kept running), which depth 1 from the start measures first.
# Prints the load, the medians and the ratios; the CPU times are the
# process's own (not the Wine server's).
# Usage: tools/wine-bench.sh [RUNS]   (default 5)
# Needs $BUILD_DIR (build/) and $WINDOWS_DIR (build-windows/) built, with
# the Wine prefix tools/wine-test.sh makes; and hyperfine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
linux_tool="$(cd "${BUILD_DIR:-$root/build}" && pwd)/murtlex-tool"
windows="$(cd "${WINDOWS_DIR:-$root/build-windows}" && pwd)"
windows_tool="$windows/murtlex-tool.exe"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
for need in "$linux_tool" "$windows_tool" "$wine"; do
  [ -x "$need" ] || { echo "wine-bench: missing $need" >&2; exit 1; }
done
[ -f "$windows/wineprefix/system.reg" ] || { echo "wine-bench: no Wine prefix (run tools/wine-test.sh -q)" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$windows/wineprefix"
"$wineserver" -p || true
work="$(mktemp -d)"
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

SEED=1
START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
# Depth 1 from the start first: the cost of starting a process, which
# Wine adds to every run.
positions=(
  "start-up|1|$START"
  "start|6|$START"
  "sicilian|6|rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"
  "kiwipete|6|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
)

for p in "${positions[@]}"; do
  IFS='|' read -r name DEPTH fen <<<"$p"
  # The same move and count from both, before anything is timed.
  a="$("$linux_tool" think "$fen" "$DEPTH" "$SEED" | tail -1)"
  b="$("$wine" "$windows_tool" think "$fen" "$DEPTH" "$SEED" | tr -d '\r' | tail -1)"
  [ "$a" = "$b" ] || { echo "wine-bench: $name: Linux plays $a, Windows $b" >&2; exit 1; }
  echo "== $name, depth $DEPTH: both play $a; load: $(uptime | sed 's/.*load average: //')"
  hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/$name.json" \
    -n linux "$linux_tool think '$fen' $DEPTH $SEED" \
    -n windows-under-wine "$wine $windows_tool think '$fen' $DEPTH $SEED" >"$work/$name.txt"
  python3 - "$work/$name.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
lin, win = r["linux"], r["windows-under-wine"]
def cpu(x):
    return x["user"] + x["system"]
print(f"  wall: Linux {lin['median']:.3f} s, Windows under Wine {win['median']:.3f} s (medians), ratio {win['median'] / lin['median']:.2f}")
print(f"  CPU (mean user+system): Linux {cpu(lin):.3f} s, Windows under Wine {cpu(win):.3f} s")
EOF
done
echo "load after: $(uptime | sed 's/.*load average: //')"
