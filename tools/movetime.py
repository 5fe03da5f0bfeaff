#!/usr/bin/env python3
"""Measures how long "go movetime N" takes in UCI: from the go written to
the bestmove read, over one engine process (start-up not counted), and the
engine's CPU time over all the runs. Prints each run, the median, and the
load average before and after.

Usage: tools/movetime.py [ENGINE] [MOVETIME_MS] [RUNS] [OVERHEAD_MS]
  defaults: build/murtlex 1000 10 0
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def main():
    engine = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/murtlex")
    movetime = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    overhead = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    print("load before: %.2f %.2f %.2f" % os.getloadavg())
    proc = subprocess.Popen([engine, "--uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
                            cwd="/tmp")

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def wait_for(prefix):
        for line in proc.stdout:
            if line.startswith(prefix):
                return line.strip()
        raise RuntimeError("engine ended before " + prefix)

    send("uci")
    wait_for("uciok")
    send("setoption name Move Overhead value %d" % overhead)
    send("isready")
    wait_for("readyok")
    # Positions from the opening to the middlegame, taken in turn.
    positions = ["startpos", "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
                 "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9"]
    seconds = []
    for i in range(runs):
        send("position " + positions[i % len(positions)])
        send("isready")
        wait_for("readyok")
        start = time.monotonic()
        send("go movetime %d" % movetime)
        best = wait_for("bestmove")
        seconds.append(time.monotonic() - start)
        print("run %2d: %.3f s  %s" % (i + 1, seconds[-1], best))
    send("quit")
    proc.wait()
    cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("movetime %d ms, Move Overhead %d ms, %d runs: median %.3f s (min %.3f, max %.3f); engine CPU %.2f s"
          % (movetime, overhead, runs, statistics.median(seconds), min(seconds), max(seconds),
             cpu.ru_utime + cpu.ru_stime))
    print("load after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
