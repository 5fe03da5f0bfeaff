import subprocess, sys, time, statistics
engine, book, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
p = subprocess.Popen([engine, "--uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
def send(s): p.stdin.write(s + "\n"); p.stdin.flush()
def until(prefix):
    while True:
        line = p.stdout.readline()
        if line.startswith(prefix): return line.strip()
send("uci"); until("uciok")
send("setoption name OwnBook value true"); send("setoption name Book File value " + book)
times = []; moves = []
for i in range(runs):
    send("ucinewgame"); send("position startpos"); send("isready"); until("readyok")
    t = time.perf_counter(); send("go wtime 60000 btime 60000"); line = until("bestmove")
    times.append((time.perf_counter() - t) * 1000); moves.append(line.split()[1])
send("quit")
print("median %.2f ms, max %.2f ms over %d; moves %s" % (statistics.median(times), max(times), runs, sorted(set(moves))))
