#!/usr/bin/env python3
"""How fast a book move comes: the time from UCI `go wtime 60000 btime 60000`
to its `bestmove`, from the start position with OwnBook on.

Usage: tools/book-time.py ENGINE BOOK [RUNS]
   e.g. tools/book-time.py build/murtlex /usr/share/games/gnuchess/book.bin 50
Prints the median and the slowest answer in milliseconds, and the moves
played (weighted choice: several)."""
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    engine, book = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    proc = subprocess.Popen([engine, "--uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def until(prefix):
        while True:
            line = proc.stdout.readline()
            if not line:
                sys.exit("the engine ended before " + prefix)
            if line.startswith(prefix):
                return line.split()

    send("uci")
    until("uciok")
    send("setoption name OwnBook value true")
    send("setoption name Book File value " + book)
    times, moves = [], set()
    for _ in range(runs):
        send("ucinewgame")
        send("position startpos")
        send("isready")
        until("readyok")
        asked = time.perf_counter()
        send("go wtime 60000 btime 60000")
        moves.add(until("bestmove")[1])
        times.append((time.perf_counter() - asked) * 1000)
    send("quit")
    proc.wait()
    print("go to bestmove: median %.2f ms, slowest %.2f ms over %d runs; moves %s"
          % (statistics.median(times), max(times), runs, " ".join(sorted(moves))))


main()
