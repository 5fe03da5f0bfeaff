#!/usr/bin/env bash
# Re-tunes the game search's evaluation end to end: builds murtlex-tool,
# generates positions from its own games (datagen, under nice: the other
# core stays free), tunes the weights on them (tune) and writes
# search/game/evaluationweights.h, to be rebuilt and committed with the
# tune's report. The data file stays out of the repository.
# Usage: tools/tune.sh [GAMES] [SEED] [NODES] [DATA]
#   defaults: 2600 games (about 230,000 positions), seed 1, 5000 positions
#   searched a move, data in /tmp/murtlex-tune.txt. TUNE_ARGS: the options
#   of tune, by default those of the committed weights: from the textbook
#   values, 1000 epochs, pulled towards them with --l2 1e-6.
set -euo pipefail
cd "$(dirname "$0")/.."
games="${1:-2600}"
seed="${2:-1}"
nodes="${3:-5000}"
data="${4:-/tmp/murtlex-tune.txt}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target murtlex-tool >/dev/null
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
time nice build/murtlex-tool datagen --games "$games" --seed "$seed" --nodes "$nodes" --out "$data"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2086 # TUNE_ARGS is a list of options
time nice build/murtlex-tool tune "$data" search/game/evaluationweights.h ${TUNE_ARGS:---from hand --l2 1e-6 --epochs 1000}
