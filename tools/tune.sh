#!/usr/bin/env bash
# Re-tunes the game search's evaluation end to end: builds murtlex-tool,
# generates positions from its own games (datagen, under nice: the other
# core stays free), tunes the weights on them (tune) and writes
# search/game/evaluationweights.h, to be rebuilt and committed with the
# tune's report. The data file stays out of the repository.
# Usage: tools/tune.sh [DATA]
#   DATA: where the positions go (default /tmp/murtlex-tune.txt).
#   DATAGEN_RUNS: the datagen runs, one "GAMES SEED NODES" a line, their
#   positions one after the other; by default those of the committed
#   weights (676,031 positions). TUNE_ARGS: the options of tune, by
#   default those of the committed weights: from the textbook values, 1000
#   epochs, pulled towards them with --l2 1e-6.
set -euo pipefail
cd "$(dirname "$0")/.."
data="${1:-/tmp/murtlex-tune.txt}"
runs="${DATAGEN_RUNS:-2600 1 5000
2810 2 1000
2780 3 1000}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target murtlex-tool >/dev/null
: >"$data"
while read -r games seed nodes; do
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  time nice build/murtlex-tool datagen --games "$games" --seed "$seed" --nodes "$nodes" --out "$data.part"
  cat "$data.part" >>"$data"
done <<<"$runs"
rm -f "$data.part"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2086 # TUNE_ARGS is a list of options
time nice build/murtlex-tool tune "$data" search/game/evaluationweights.h ${TUNE_ARGS:---from hand --l2 1e-6 --epochs 1000}
