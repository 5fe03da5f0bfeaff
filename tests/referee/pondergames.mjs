// Games on the clock with pondering, murtlex driven over UCI the way
// python-chess drives it for lichess-bot: lichess-bot's option set, then
// for each move "position ... moves ..." and "go wtime btime winc binc";
// after each bestmove with a ponder move, "go ponder" on the position
// after it, then "ponderhit" when the opponent plays it, else "stop" (its
// bestmove dropped) and a new go. The opponent (stockfish, Skill Level as
// given) moves on its own clock without pondering. chess.js referees every
// move; the clocks are kept here, from each go written to its bestmove
// read, and a side whose clock runs out loses.
//
// Usage: node pondergames.mjs [--games N] [--tc BASE+INC] [--skill N]
//          [--engine PATH] [--stockfish PATH] [--option N=V ...] [--first G]
// (--first: the number of the first game, for runs side by side: game G
// plays opening G/2, murtlex White in even games.)
// Prints each game, the score, the Elo with its 95 % interval, flags and
// faults (any refused command, illegal move or missing wdl); exit status 1
// on a fault or a flag.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import os from 'node:os';
import path from 'node:path';
import { Chess } from 'chess.js';
import { OPENINGS, resolveOpening, eloSummary, formatElo, playMove } from './strength.mjs';
import { refereeVerdict } from './engineproc.mjs';

const BOT_OPTIONS = ['Move Overhead=100', 'Threads=4', 'Hash=512', 'UCI_ShowWDL=true'];
const MAX_PLIES = 400;

function parseArgs(argv) {
  const opts = { games: 4, base: 180, inc: 2, skill: 0, engine: path.resolve('build/murtlex'),
    stockfish: '/usr/games/stockfish', options: [...BOT_OPTIONS], first: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (key === '--games') opts.games = Number.parseInt(value, 10);
    else if (key === '--tc') [opts.base, opts.inc] = value.split('+').map(Number);
    else if (key === '--skill') opts.skill = Number.parseInt(value, 10);
    else if (key === '--engine') opts.engine = path.resolve(value);
    else if (key === '--stockfish') opts.stockfish = value;
    else if (key === '--option') opts.options.push(value);
    else if (key === '--first') opts.first = Number.parseInt(value, 10);
    else throw new Error(`unknown argument ${key}`);
  }
  return opts;
}

// A UCI engine spoken to line by line.
class UciEngine {
  constructor(name, command, args = []) {
    this.name = name;
    this.lines = [];
    this.waiters = [];
    this.proc = spawn(command, args, { cwd: os.tmpdir(), stdio: ['pipe', 'pipe', 'ignore'] });
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      this.lines.push(line);
      for (const w of [...this.waiters]) w();
    });
  }
  send(text) { this.proc.stdin.write(text + '\n'); }
  // The first line from `from` on that starts with prefix; its index.
  waitFor(prefix, from, timeoutMs = 600000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { done(); reject(new Error(`${this.name}: no ${prefix}`)); }, timeoutMs);
      const check = () => {
        for (let i = from; i < this.lines.length; i++) {
          if (this.lines[i].startsWith(prefix)) { done(); resolve(i); return true; }
        }
        return false;
      };
      const done = () => { clearTimeout(timer); this.waiters = this.waiters.filter((w) => w !== check); };
      if (!check()) this.waiters.push(check);
    });
  }
  async quit() {
    this.send('quit');
    await new Promise((resolve) => { this.proc.on('exit', resolve); setTimeout(resolve, 5000); });
  }
}

function bestmoveOf(line) {
  const w = line.split(/\s+/);
  return { move: w[1], ponder: w[2] === 'ponder' ? w[3] : null };
}

// One game: murtlex plays `colour` from the opening. Returns the result
// from murtlex's side (1, 0.5, 0) and what went wrong.
async function playGame(opts, opening, colour) {
  const murtlex = new UciEngine('murtlex', opts.engine, ['--uci']);
  const stockfish = new UciEngine('stockfish', opts.stockfish);
  const faults = [];
  let flagged = null;
  murtlex.send('uci');
  await murtlex.waitFor('uciok', 0);
  for (const o of opts.options) {
    const [name, value] = o.split('=');
    murtlex.send(`setoption name ${name} value ${value}`);
  }
  murtlex.send('isready');
  await murtlex.waitFor('readyok', 0);
  // What python-chess sets itself for a play with pondering.
  murtlex.send('setoption name UCI_AnalyseMode value false');
  murtlex.send('setoption name Ponder value true');
  murtlex.send('ucinewgame');
  murtlex.send('isready');
  await murtlex.waitFor('readyok', murtlex.lines.length - 1);
  stockfish.send('uci');
  await stockfish.waitFor('uciok', 0);
  stockfish.send(`setoption name Skill Level value ${opts.skill}`);
  stockfish.send('ucinewgame');
  stockfish.send('isready');
  await stockfish.waitFor('readyok', 0);

  const chess = new Chess(opening.fen);
  const moves = [...opening.moves];
  for (const m of moves) playMove(chess, m);
  const clock = { w: opts.base * 1000, b: opts.base * 1000 };
  const incMs = opts.inc * 1000;
  const positionLine = (list) => `position fen ${opening.fen}${list.length ? ' moves ' + list.join(' ') : ''}`;
  const goLine = (ponder) => `go${ponder ? ' ponder' : ''} wtime ${Math.max(0, Math.round(clock.w))} btime ${Math.max(0, Math.round(clock.b))} winc ${incMs} binc ${incMs}`;
  let pondering = null; // { move, started } while murtlex ponders on the opponent's move
  let ponderFrom = 0;
  let result = null;
  let searches = 0;
  let hits = 0;

  while (!result) {
    const verdict = refereeVerdict(chess);
    if (verdict) { result = verdict; break; }
    if (moves.length - opening.moves.length >= MAX_PLIES) { result = { result: '1/2-1/2', reason: 'ply cap' }; break; }
    const side = chess.turn();
    const ours = side === colour;
    let text;
    const started = Date.now();
    if (ours) {
      let from;
      if (pondering && pondering.hit) {
        murtlex.send('ponderhit');
        from = ponderFrom;
        hits++;
      } else {
        if (pondering) {
          murtlex.send('stop');
          await murtlex.waitFor('bestmove', ponderFrom);
        }
        from = murtlex.lines.length;
        murtlex.send(positionLine(moves));
        murtlex.send(goLine(false));
      }
      pondering = null;
      const at = await murtlex.waitFor('bestmove', from);
      searches++;
      const best = bestmoveOf(murtlex.lines[at]);
      text = best.move;
      const spent = Date.now() - started;
      clock[side] -= spent;
      if (clock[side] < 0) { flagged = 'murtlex'; result = { result: side === 'w' ? '0-1' : '1-0', reason: 'murtlex flagged' }; break; }
      clock[side] += incMs;
      for (const line of murtlex.lines.slice(from, at)) {
        if (line.startsWith('info string')) faults.push(line);
        if (/ score /.test(line) && !/ score (cp|mate) -?\d+ wdl \d+ \d+ \d+ /.test(line)) faults.push(`no wdl: ${line}`);
      }
      const move = playMove(chess, text);
      if (!move) { faults.push(`illegal move ${text}`); result = { result: side === 'w' ? '0-1' : '1-0', reason: 'illegal' }; break; }
      moves.push(move.lan);
      // Ponder on the reply it expects.
      if (best.ponder && !refereeVerdict(chess)) {
        const trial = new Chess(chess.fen());
        if (playMove(trial, best.ponder)) {
          ponderFrom = murtlex.lines.length;
          murtlex.send(positionLine([...moves, best.ponder]));
          murtlex.send(goLine(true));
          pondering = { move: best.ponder, hit: false };
        }
      }
    } else {
      const from = stockfish.lines.length;
      stockfish.send(positionLine(moves));
      stockfish.send(goLine(false));
      const at = await stockfish.waitFor('bestmove', from);
      text = bestmoveOf(stockfish.lines[at]).move;
      clock[side] -= Date.now() - started;
      if (clock[side] < 0) { flagged = 'stockfish'; result = { result: side === 'w' ? '0-1' : '1-0', reason: 'stockfish flagged' }; break; }
      clock[side] += incMs;
      const move = playMove(chess, text);
      if (!move) { faults.push(`stockfish illegal ${text}`); result = { result: '1/2-1/2', reason: 'opponent fault' }; break; }
      moves.push(move.lan);
      if (pondering) pondering.hit = move.lan === pondering.move;
    }
  }
  if (pondering) {
    murtlex.send('stop');
    await murtlex.waitFor('bestmove', ponderFrom);
  }
  await murtlex.quit();
  await stockfish.quit();
  const score = result.result === '1/2-1/2' ? 0.5 : (result.result === '1-0') === (colour === 'w') ? 1 : 0;
  return { score, result, faults, flagged, plies: moves.length - opening.moves.length, searches, hits,
    clock: { w: clock.w / 1000, b: clock.b / 1000 } };
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  console.log(`load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}; ${opts.games} games at ${opts.base}+${opts.inc}, stockfish Skill Level ${opts.skill}, murtlex options ${opts.options.join(', ')}, ponder on`);
  let wins = 0, draws = 0, losses = 0, bad = 0;
  for (let g = opts.first; g < opts.first + opts.games; g++) {
    const opening = resolveOpening(OPENINGS[Math.floor(g / 2) % OPENINGS.length]);
    const colour = g % 2 === 0 ? 'w' : 'b';
    const r = await playGame(opts, opening, colour);
    if (r.score === 1) wins++; else if (r.score === 0) losses++; else draws++;
    if (r.faults.length || r.flagged) bad++;
    console.log(`game ${g + 1}: ${opening.name}, murtlex ${colour === 'w' ? 'White' : 'Black'}: ${r.result.result} (${r.result.reason ?? r.result.termination}), ${r.plies} plies, ${r.searches} searches, ${r.hits} ponder hits, clocks left w ${r.clock.w.toFixed(1)} s b ${r.clock.b.toFixed(1)} s${r.flagged ? ', FLAG ' + r.flagged : ''}${r.faults.length ? ', FAULTS: ' + r.faults.slice(0, 3).join(' | ') : ''}`);
  }
  console.log(`murtlex +${wins} =${draws} -${losses}; Elo ${formatElo(eloSummary(wins, draws, losses))}; games with a fault or flag: ${bad}`);
  console.log(`load ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}`);
  return bad ? 1 : 0;
}

main().then((code) => { process.exitCode = code; }, (err) => { console.error(err.stack); process.exit(2); });
