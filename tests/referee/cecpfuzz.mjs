#!/usr/bin/env node
// A grammar-based fuzzer for murtlex --cecp: random sessions of protocol
// commands in random orders (also while the engine analyses and while it
// searches on its move), sent to the real binary, every output line checked
// by a referee (cecpreferee.mjs, chess.js for the rules): every move legal
// in the position the protocol defines, pongs in order and none lost,
// "Illegal move" only for illegal moves, results only when the rules end the
// game and only once, no crash, hang or sanitizer report.
//
// Usage: node cecpfuzz.mjs [options]
//   --engine PATH     murtlex binary (default: $MURTLEX_BIN or build/murtlex)
//   --sessions N      sessions to run (default 100)
//   --seed S          first seed (default 1); session i uses seed S + i, so
//                     "--seed 7 --sessions 1" repeats the eighth session of
//                     "--seed 0" (as far as the engine's own choices allow)
//   --steps N         commands per session at most (default 80)
//   --out DIR         where failing sessions are saved (default: a new
//                     directory under /tmp)
//   --max-findings N  stop after N failing sessions (default 10)
//   --replay FILE     run one saved session again, with its timing
//   --no-mates        do not hold the engine to the mates its searches saw
//                     (a move must take a mate in one that a search of two
//                     plies saw and not allow one a search of three plies saw)
//   --without LIST    leave out parts of the grammar (comma-separated), to
//                     look past faults already known: long (long lines),
//                     lenient (set-up positions written loosely or mangled),
//                     refused (positions the engine must refuse), nested
//                     (go, playother during analysis), takeback (undo,
//                     remove), ended (moves after the end of a game)
// A failing session is saved as DIR/session-SEED.script: the lines sent
// ("> text", or ">j" and JSON for lines with control characters, ">|" for a
// last line without its newline), pauses ("@sleep MS") and pong waits
// ("@pong N"), with the finding in its header; --replay runs it again.
// Exit status: 0 when no session failed, 1 otherwise, 2 on bad usage.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Chess } from 'chess.js';
import { Referee, START_FEN, classifyFen, findMove, moveText } from './cecpreferee.mjs';

const PONG_TIMEOUT_MS = 60000;
const MOVE_NOW_TIMEOUT_MS = 30000;
const EXIT_TIMEOUT_MS = 30000;
const FEATURES_TIMEOUT_MS = 15000;
const SANITIZER_RE = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|Assertion .* failed/;

function parseArgs(argv) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const opts = {
    engine: process.env.MURTLEX_BIN || path.resolve(here, '../../build/murtlex'),
    sessions: 100,
    seed: 1,
    steps: 80,
    out: null,
    maxFindings: 10,
    replay: null,
    without: new Set(),
    mates: true,
  };
  for (let i = 2; i < argv.length; i += 2) {
    if (argv[i] === '--no-mates') {
      opts.mates = false;
      i--;
      continue;
    }
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value after ${argv[i]}`);
    switch (argv[i]) {
      case '--engine': opts.engine = value; break;
      case '--sessions': opts.sessions = Number.parseInt(value, 10); break;
      case '--seed': opts.seed = Number.parseInt(value, 10); break;
      case '--steps': opts.steps = Number.parseInt(value, 10); break;
      case '--out': opts.out = value; break;
      case '--max-findings': opts.maxFindings = Number.parseInt(value, 10); break;
      case '--replay': opts.replay = value; break;
      case '--without': opts.without = new Set(value.split(',').filter(Boolean)); break;
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  opts.engine = path.resolve(opts.engine);
  if (!fs.existsSync(opts.engine)) throw new Error(`no engine at ${opts.engine}`);
  opts.out ??= fs.mkdtempSync(path.join(os.tmpdir(), 'murtlex-cecpfuzz-'));
  fs.mkdirSync(opts.out, { recursive: true });
  return opts;
}

// --- Random choices ----------------------------------------------------------

function makeRandom(seed) {
  let state = (seed * 2654435761) >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const rng = {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    // One of [weight, value] pairs.
    weighted: (pairs) => {
      const live = pairs.filter(([w]) => w > 0);
      let r = next() * live.reduce((sum, [w]) => sum + w, 0);
      for (const [w, value] of live) {
        r -= w;
        if (r < 0) return value;
      }
      return live[live.length - 1][1];
    },
  };
  return rng;
}

// --- Positions ---------------------------------------------------------------

// Positions where the rules get interesting: castling, en passant (also
// pinned), promotions, mates and stalemates one move away, draws near.
const BOOK = [
  START_FEN,
  'r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 6 8',
  'r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R b KQkq - 6 8',
  'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5',
  'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3',
  'rnbqkbnr/pp1ppppp/8/8/2pPP3/8/PPP2PPP/RNBQKBNR b KQkq d3 0 3',
  '8/8/8/KPp4r/8/8/8/7k w - c6 0 2',
  '4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1',
  '4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1',
  '3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1',
  '7k/4P3/6K1/8/8/8/8/8 w - - 0 1',
  '6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1',
  '8/8/8/4k3/8/8/8/4KQ2 w - - 0 1',
  '8/8/8/4k3/8/8/8/R3K3 w - - 0 1',
  'k7/8/1Q6/8/8/8/8/7K w - - 0 1',
  'k7/8/1Q6/8/8/8/8/7K b - - 0 1',
  'k7/1Q6/1K6/8/8/8/8/8 b - - 0 1',
  'r3k3/8/8/8/8/8/8/4K2R w - - 98 80',
  'k7/8/8/8/8/8/2r5/K1N5 w - - 0 1',
  '8/8/4k3/8/2b5/8/3KB3/8 w - - 0 1',
  'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3',
  '1k6/8/8/8/8/8/8/R3K2R w KQ - 0 1',
  'r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1',
  '4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1',
];

// A position some random moves into a game.
function playout(rng, from = START_FEN, plies = rng.int(0, 60)) {
  const chess = new Chess(from, { skipValidation: true });
  for (let i = 0; i < plies; i++) {
    const moves = chess.moves({ verbose: true });
    if (moves.length === 0) break;
    chess.move(rng.pick(moves));
  }
  return chess.fen();
}

const fenFields = (fen) => fen.split(' ');

// A playable FEN written as GUIs and other programs also write it.
function lenientFen(rng, fen) {
  const f = fenFields(fen);
  switch (rng.int(0, 5)) {
    case 0: // an en passant square no pawn made (or on the wrong rank)
      f[3] = rng.pick('abcdefgh') + rng.pick(['3', '6', '3', '6', '4']);
      break;
    case 1: // castling rights whose king or rook moved
      f[2] = 'KQkq';
      break;
    case 2: // Shredder-FEN letters
      f[2] = f[2] === '-' ? 'HAha' : f[2].replace('K', 'H').replace('Q', 'A').replace('k', 'h').replace('q', 'a');
      break;
    case 3: // counters of 0 or beyond 32 bits
      f[5] = rng.pick(['0', '4294967296', '99999999999999999999']);
      if (rng.chance(0.3)) f[4] = rng.pick(['0', '4294967296']);
      break;
    case 4: // without the counters
      return f.slice(0, 4).join(' ');
    default: // extra blanks
      return f.join(rng.pick(['  ', ' \t', ' ']));
  }
  return f.join(' ');
}

// A FEN that cannot be played.
function unplayableFen(rng, fen) {
  const f = fenFields(fen);
  const ranks = f[0].split('/');
  switch (rng.int(0, 8)) {
    case 0: return f[0].replace('k', '1').replace(/(\d)1/g, (m, d) => String(Number(d) + 1)) + ' ' + f.slice(1).join(' ');
    case 1: return `${ranks.slice(0, 7).join('/')}/4K2K ${f.slice(1).join(' ')}`;
    case 2: return `P3k3/8/8/8/8/8/8/4K3 ${f[1]} - - 0 1`;
    case 3: return `4k3/8/8/8/8/8/8/4K2p w - - 0 1`;
    case 4: return 'QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/k3K3 w - - 0 1';
    case 5: return '4k3/8/8/8/8/8/8/4K2r b - - 0 1'; // the side not to move in check
    case 6: return `${ranks.slice(0, 7).join('/')} ${f.slice(1).join(' ')}`; // seven ranks
    case 7: return `${f[0]} x ${f.slice(2).join(' ')}`;
    default: return rng.pick(['', 'garbage', '8/8/8/8/8/8/8/8 w - - 0 1', 'rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
      'rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1']);
  }
}

// Placements edit mode can give that no game can have.
const UNPLAYABLE_PLACEMENTS = [
  '4k3/8/8/8/8/8/8/4K2K w - - 0 1',
  '8/8/8/8/8/8/8/4K3 w - - 0 1',
  'P3k3/8/8/8/8/8/8/4K3 w - - 0 1',
  '4k3/8/8/8/8/8/8/4K2r w - - 0 1',
  '4k2R/8/8/8/8/8/8/4K3 w - - 0 1',
  'QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/k3K3 w - - 0 1',
];

// A FEN with one character changed, dropped or doubled.
function mutatedFen(rng, fen) {
  const at = rng.int(0, fen.length - 1);
  const ch = rng.pick([...'12345678/pnbrqkPNBRQK wb-KQkq0 ']);
  switch (rng.int(0, 2)) {
    case 0: return fen.slice(0, at) + ch + fen.slice(at + 1);
    case 1: return fen.slice(0, at) + fen.slice(at + 1);
    default: return fen.slice(0, at) + ch + fen.slice(at);
  }
}

function someFen(rng, current) {
  return rng.weighted([
    [4, () => rng.pick(BOOK)],
    [3, () => playout(rng)],
    [1, () => (current ? current.fen() : START_FEN)],
  ])();
}

// --- Sessions ----------------------------------------------------------------

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function scriptLine(text, newline = true) {
  if (!newline) return `>| ${JSON.stringify(text)}`;
  return /^[\x20-\x7e\t]*$/.test(text) && !text.startsWith(' ') ? `> ${text}` : `>j ${JSON.stringify(text)}`;
}

class Session {
  constructor(opts, label) {
    this.opts = opts;
    this.label = label;
    this.referee = new Referee({ checkMates: opts.mates });
    this.script = [];
    this.transcript = [];
    this.stderr = '';
    this.started = Date.now();
    this.pongWaiters = new Map();
    this.closed = null;
    this.inputClosed = false;
    this.endOfInput = false; // the session ended its input without quit
    this.finding = null;
    this.pings = 0;
    this.lines = 0;
    this.cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'murtlex-cecpfuzz-run-'));
    this.proc = spawn(opts.engine, ['--cecp'], { cwd: this.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.closedPromise = new Promise((resolve) => {
      this.proc.on('close', (code, signal) => {
        this.closed = { code, signal };
        resolve();
        this.wakeAll();
      });
    });
    this.proc.on('error', (err) => { this.stderr += `spawn error: ${err.message}\n`; });
    this.proc.stdin.on('error', () => {});
    this.proc.stderr.on('data', (chunk) => { this.stderr += chunk.toString('latin1'); });
    // Lines end at a newline only (a carriage return is part of a line).
    let partial = '';
    this.proc.stdout.on('data', (chunk) => {
      const lines = (partial + chunk.toString('latin1')).split('\n');
      partial = lines.pop();
      for (const line of lines) this.onLine(line);
    });
    this.proc.stdout.on('end', () => {
      if (partial !== '') this.onLine(partial);
    });
  }

  elapsed() { return Date.now() - this.started; }

  onLine(line) {
    this.transcript.push(`${this.elapsed()} < ${line}`);
    if (this.finding) return;
    const found = this.referee.observe(line);
    if (found) {
      this.fail('unexplained output', `"${found.line.slice(0, 200)}"; the referee expected: ${found.expected.join(' | ')}`);
      return;
    }
    const pong = /^pong (\d+)$/.exec(line.trim());
    if (pong && this.pongWaiters.has(pong[1])) {
      this.pongWaiters.get(pong[1])();
      this.pongWaiters.delete(pong[1]);
    }
  }

  fail(kind, detail) {
    if (this.finding) return;
    this.finding = { kind, detail };
    this.transcript.push(`${this.elapsed()} !! ${kind}: ${detail}`);
    this.wakeAll();
  }

  wakeAll() {
    for (const wake of this.pongWaiters.values()) wake();
    this.pongWaiters.clear();
  }

  send(text, newline = true) {
    if (this.inputClosed || this.finding) return;
    this.script.push(scriptLine(text, newline));
    this.transcript.push(`${this.elapsed()} > ${text.length > 300 ? `${text.slice(0, 300)}... (${text.length} characters)` : text}`);
    this.referee.send(text);
    this.lines++;
    if (!this.closed) this.proc.stdin.write(Buffer.from(newline ? `${text}\n` : text, 'latin1'));
  }

  async pause(ms) {
    this.script.push(`@sleep ${ms}`);
    await sleep(ms);
  }

  // ping N, then wait for pong N; on a time-out "?" and a last wait.
  async sync(id = `${++this.pings}`) {
    if (this.finding || this.inputClosed) return;
    this.send(`ping ${id}`);
    this.script.push(`@pong ${id}`);
    for (const [timeout, last] of [[PONG_TIMEOUT_MS, false], [MOVE_NOW_TIMEOUT_MS, true]]) {
      const arrived = await new Promise((resolve) => {
        const timer = setTimeout(() => resolve(false), timeout);
        this.pongWaiters.set(id, () => { clearTimeout(timer); resolve(true); });
      });
      if (arrived || this.finding) return;
      this.pongWaiters.delete(id);
      if (this.closed) {
        this.checkExit();
        return;
      }
      if (last) {
        this.fail('hang', `no pong ${id} within ${(PONG_TIMEOUT_MS + MOVE_NOW_TIMEOUT_MS) / 1000} s (a "?" sent after ${PONG_TIMEOUT_MS / 1000} s)`);
        return;
      }
      this.send('?');
    }
  }

  async waitFeatures() {
    const deadline = Date.now() + FEATURES_TIMEOUT_MS;
    while (Date.now() < deadline && !this.finding && !this.closed) {
      if (this.transcript.some((l) => /< feature .*done=1/.test(l))) return;
      await sleep(5);
    }
  }

  // The end: quit or the end of input, then the process must go. A
  // replayed script has sent its own quit.
  async finish(byQuit, sendQuit = byQuit) {
    if (!this.finding && !this.closed) {
      if (sendQuit) this.send('quit');
      this.script.push(byQuit ? '@wait' : '@eof');
      this.inputClosed = true;
      this.endOfInput = !byQuit;
      this.proc.stdin.end();
      const timer = sleep(EXIT_TIMEOUT_MS).then(() => 'timeout');
      if ((await Promise.race([this.closedPromise, timer])) === 'timeout') {
        this.fail('hang', `still running ${EXIT_TIMEOUT_MS / 1000} s after ${byQuit ? 'quit' : 'the end of input'}`);
      }
    }
    if (!this.closed) {
      this.proc.kill('SIGKILL');
      await this.closedPromise;
    } else if (!this.finding) {
      this.checkExit();
    }
    this.checkSanitizers();
    fs.rmSync(this.cwd, { recursive: true, force: true });
  }

  // The engine went away: after quit, or at the end of input when that
  // was the session's end.
  checkExit() {
    const { code, signal } = this.closed;
    // A sanitizer's report says more than the exit it caused.
    if (this.checkSanitizers()) return;
    const found = this.referee.exited(code, signal, this.endOfInput);
    if (found) this.fail(signal ? 'crash' : 'exit', `${found.line}; the referee expected: ${found.expected.join(' | ')}`);
  }

  checkSanitizers() {
    if (!SANITIZER_RE.test(this.stderr)) return false;
    this.fail('sanitizer report', this.stderr.split('\n').filter((l) => l.trim()).slice(0, 12).join('\n'));
    return true;
  }

  save(file, header) {
    fs.writeFileSync(file, `${header.map((l) => `# ${l}`).join('\n')}\n${this.script.join('\n')}\n`);
    fs.writeFileSync(file.replace(/\.script$/, '.transcript'), `${this.transcript.join('\n')}\n${this.stderr ? `--- stderr\n${this.stderr}` : ''}`);
  }
}

// --- The grammar -------------------------------------------------------------

// Moves the generator likes: castling, en passant and promotions (the
// rules' corners) and moves back (repetitions).
function pickMove(rng, game) {
  const moves = game.chess.moves({ verbose: true });
  if (moves.length === 0) return null;
  const lastBack = game.moves.length >= 2 ? game.moves[game.moves.length - 2] : null;
  return rng.weighted(moves.map((mv) => {
    let w = 1;
    if (mv.flags.includes('k') || mv.flags.includes('q')) w = 40;
    else if (mv.flags.includes('e')) w = 40;
    else if (mv.promotion) w = 10;
    else if (lastBack && mv.from === lastBack.slice(2, 4) && mv.to === lastBack.slice(0, 2)) w = 15;
    else if (mv.captured) w = 3;
    return [w, mv];
  }));
}

function userMoveLine(rng, text) {
  return rng.chance(0.8) ? `usermove ${text}` : text;
}

function legalMoveLine(rng, game) {
  const mv = pickMove(rng, game);
  if (!mv) return null;
  let text = moveText(mv);
  if (mv.promotion && rng.chance(0.15)) text = rng.chance(0.5) ? text.slice(0, 4) : text.slice(0, 4) + mv.promotion.toUpperCase();
  return userMoveLine(rng, text);
}

function illegalMoveLine(rng, game) {
  const square = () => rng.pick('abcdefgh') + rng.int(1, 8);
  return rng.weighted([
    [4, () => userMoveLine(rng, square() + square())],
    [2, () => userMoveLine(rng, rng.pick(['e1g1', 'e1c1', 'e8g8', 'e8c8']))],
    [2, () => { // a move of the side not to move
      if (!game) return 'usermove e7e5';
      const f = fenFields(game.fen());
      f[1] = f[1] === 'w' ? 'b' : 'w';
      f[3] = '-';
      const other = new Chess(f.join(' '), { skipValidation: true });
      const moves = other.moves({ verbose: true });
      return userMoveLine(rng, moves.length ? moveText(rng.pick(moves)) : 'a1a2');
    }],
    [1, () => userMoveLine(rng, `${square()}${square()}${rng.pick(['k', 'p', 'x', 'q'])}`)],
    [1, () => rng.pick(['usermove', 'usermove e2', 'usermove e2e4e5', 'usermove @@@@', 'usermove O-O', 'usermove Nf3', 'usermove e2-e4'])],
  ])();
}

function levelLine(rng) {
  return rng.pick(['level 0 0:05 0', 'level 40 0:30 0', 'level 0 1 1', 'level 0 0:10 0.5', 'level 5 0:05 0', 'level x', 'level 0 0 0']);
}

// A position given through edit mode, as xboard gives it.
function editLines(rng, fen) {
  const placement = fenFields(fen)[0];
  const white = [];
  const black = [];
  placement.split('/').forEach((rank, r) => {
    let file = 0;
    for (const ch of rank) {
      if (/\d/.test(ch)) file += Number(ch);
      else {
        (ch === ch.toUpperCase() ? white : black).push(`${ch.toUpperCase()}${'abcdefgh'[file]}${8 - r}`);
        file++;
      }
    }
  });
  const lines = ['edit', '#', ...white, 'c', ...black];
  if (rng.chance(0.2)) lines.splice(rng.int(2, lines.length), 0, rng.pick(['xe1', 'garbage', 'Zz9', 'c', 'c']));
  lines.push('.');
  return lines;
}

const LONG = 2000;
function longLine(rng) {
  const n = rng.weighted([[6, rng.int(100, 300)], [3, rng.int(300, LONG)], [1, 70000]]);
  return rng.weighted([
    [3, () => `result 1-0 {${'x'.repeat(n)}}quit`],
    [3, () => `ping ${'y'.repeat(n)}usermove e2e4`],
    [2, () => `name ${'z'.repeat(n)} go`],
    [1, () => `${'w'.repeat(n)}`],
    [1, () => `usermove ${'e2e4'.repeat(n >> 2)}`],
    [1, () => `setboard ${START_FEN}${' '.repeat(n)}`],
  ])();
}

function garbageLine(rng) {
  return rng.weighted([
    [3, () => rng.pick(['PING 3', 'foo', 'hello world', 'Go', 'undo 2', 'sd', 'sd -1', 'sd 0', 'sd x', 'st -1', 'st x', 'time -5',
      'otim x', 'protover', 'accepted', 'rejected usermove', 'variant suicide', 'memory 64', 'cores 1', 'option foo=1', '=', '@@@@'])],
    [2, () => { // random bytes, never a newline
      let s = '';
      for (let i = rng.int(1, 40); i > 0; i--) s += String.fromCharCode(rng.int(1, 255));
      return s.replace(/\n/g, ' ');
    }],
    [1, () => `ping ${rng.int(9000, 9999)}\0usermove e2e4`],
    [1, () => ` ping ${rng.int(9000, 9999)}`],
    [1, () => `ping ${rng.int(9000, 9999)}\r`],
  ])();
}

// One step: a few lines for the state the model projects.
function step(rng, session) {
  const p = session.referee.projected();
  const game = p.game;
  const lines = [];
  const add = (...more) => lines.push(...more);
  const searching = Boolean(p.thinking);
  const idle = !searching && !p.analysing;
  const without = session.opts.without;
  const off = (part) => (without.has(part) ? 0 : 1);
  const moves = off('ended') || !p.over ? 1 : 0;
  const action = rng.weighted([
    [moves * (game ? (searching ? 2 : idle ? 14 : 6) : 0), 'move'],
    [moves * (searching ? 1 : 2), 'illegal'],
    [(idle ? 4 : 1.5) * (p.analysing ? off('nested') : 1), 'go'],
    [p.analysing ? off('nested') : 1, 'playother'],
    [2, 'force'],
    [1, 'new'],
    [1.5 * off('takeback'), 'undo'],
    [1.5 * off('takeback'), 'remove'],
    [game ? 2.5 : 4, 'setboard'],
    [game ? 0.7 : 2, 'edit'],
    [p.analysing ? 0.5 : 2, 'analyze'],
    [p.analysing ? 3 : 0.3, 'exit'],
    [searching ? 3 : 0.5, '?'],
    [p.analysing ? 2 : 0.3, '.'],
    [0.5, 'hint'],
    [0.2, 'bk'],
    [1.5, 'post'],
    [1.5, 'clock'],
    [1, 'ping'],
    [0.5, 'result'],
    [0.5 * off('long'), 'long'],
    [0.7, 'garbage'],
    [0.3, 'misc'],
    [0.1, 'side'],
    [searching || p.analysing ? 3 : 0.5, 'sleep'],
  ]);
  switch (action) {
    case 'move': add(legalMoveLine(rng, game) ?? 'usermove a2a3'); break;
    case 'illegal': add(illegalMoveLine(rng, game)); break;
    case 'go': add('go'); break;
    case 'playother': add('playother'); break;
    case 'force': add('force'); break;
    case 'new': add('new'); break;
    case 'undo': add('undo'); break;
    case 'remove': add('remove'); break;
    case 'setboard': {
      const fen = someFen(rng, game);
      add(`setboard ${rng.weighted([[6, fen], [3 * off('lenient'), lenientFen(rng, fen)], [2 * off('refused'), unplayableFen(rng, fen)],
        [off('lenient') * off('refused'), mutatedFen(rng, fen)]])}`);
      break;
    }
    case 'edit': {
      const fen = rng.chance(0.85) || without.has('refused') ? someFen(rng, game) : rng.pick(UNPLAYABLE_PLACEMENTS);
      // Edit mode keeps the side to move, which may stand the other in check.
      const side = game ? game.turn() : 'w';
      if (without.has('refused') && classifyFen(`${fenFields(fen)[0]} ${side} - - 0 1`).kind === 'refuse') break;
      const edit = editLines(rng, fen);
      // Without a position the board's old contents are unknown: "#" stays.
      if (game && rng.chance(0.1)) edit.splice(1, 1);
      add(...edit);
      break;
    }
    case 'analyze': add(rng.chance(0.7) ? 'post' : 'nopost', 'analyze'); break;
    case 'exit': add('exit'); break;
    case '?': add('?'); break;
    case '.': add('.'); break;
    case 'hint': add('hint'); break;
    case 'bk': add('bk'); break;
    case 'post': add(rng.pick(['post', 'nopost'])); break;
    case 'clock':
      add(rng.weighted([
        [3, `sd ${rng.int(1, 5)}`],
        [1, `st ${rng.pick(['0.05', '0.1', '0.3', '1', '0.5'])}`],
        [1, levelLine(rng)],
        [3, `time ${rng.int(30, 3000)}`],
        [2, `otim ${rng.int(30, 3000)}`],
      ]));
      break;
    case 'ping': add(`ping ${++session.pings}`); break;
    case 'result': add(`result ${rng.pick(['1-0', '0-1', '1/2-1/2', '*'])} {${rng.pick(['White mates', 'Black resigns', 'adjudication', ''])}}`); break;
    case 'long': add(longLine(rng)); break;
    case 'garbage': add(garbageLine(rng)); break;
    case 'misc': add(rng.pick(['easy', 'hard', 'random', 'computer', 'name Someone', 'rating 2100 1900', 'ics -', 'draw', 'accepted setboard', 'xboard', 'protover 2'])); break;
    case 'side': add('force', rng.pick(['white', 'black'])); break;
    default: break;
  }
  // Now and then a line ends in CR LF, as from a Windows GUI.
  return { lines: lines.map((l) => (rng.chance(0.03) && !l.includes('\r') ? `${l}\r` : l)), sleep: action === 'sleep' };
}

async function runSession(opts, seed) {
  const rng = makeRandom(seed);
  const session = new Session(opts, `seed ${seed}`);
  // 1. The handshake, mostly.
  if (rng.chance(0.95)) {
    session.send('xboard');
    session.send('protover 2');
    await session.waitFeatures();
  }
  if (rng.chance(0.5)) session.send(rng.pick(['post', 'nopost']));
  session.send(rng.chance(0.9) ? 'new' : 'force');
  if (rng.chance(0.6)) session.send(`sd ${rng.int(1, 5)}`);
  // 2. Commands; lines during a search now and then, a ping to catch up.
  const steps = rng.int(10, opts.steps);
  for (let i = 0; i < steps && !session.finding && !session.closed; i++) {
    const { lines, sleep: rest } = step(rng, session);
    for (const line of lines) session.send(line);
    if (rest || rng.chance(0.2)) await session.pause(rng.int(1, 60));
    if (rng.chance(0.5)) await session.sync();
  }
  // 3. The end, now and then in the middle of a search.
  if (!session.finding && !session.closed && rng.chance(0.1) && !opts.without.has('nested')) session.send(rng.pick(['go', 'analyze']));
  const byQuit = rng.chance(0.75);
  // At the end of input a last line may lack its newline.
  if (!byQuit && !session.finding && !session.closed && rng.chance(0.3)) session.send(rng.pick(['usermove e2e4', 'ping 9999', 'quit']), false);
  await session.finish(byQuit);
  return session;
}

async function replaySession(opts, file) {
  const session = new Session(opts, file);
  const entries = fs.readFileSync(file, 'utf8').split('\n');
  // A script cut short by its finding ends with the end of input.
  let byQuit = false;
  for (const entry of entries) {
    if (session.finding || session.closed) break;
    if (entry.startsWith('> ')) session.send(entry.slice(2));
    else if (entry.startsWith('>j ')) session.send(JSON.parse(entry.slice(3)));
    else if (entry.startsWith('>| ')) session.send(JSON.parse(entry.slice(3)), false);
    else if (entry.startsWith('@sleep ')) await session.pause(Number(entry.slice(7)));
    else if (entry.startsWith('@pong ')) {
      // The ping was sent as a line; wait for its pong.
      const id = entry.slice(6);
      await new Promise((resolve) => {
        const timer = setTimeout(() => resolve(), PONG_TIMEOUT_MS);
        session.pongWaiters.set(id, () => { clearTimeout(timer); resolve(); });
      });
    } else if (entry === '@wait') byQuit = true;
  }
  await session.finish(byQuit, false);
  return session;
}

async function main() {
  const opts = parseArgs(process.argv);
  const started = Date.now();
  if (opts.replay) {
    const session = await replaySession(opts, opts.replay);
    const out = path.join(opts.out, `${path.basename(opts.replay, '.script')}-replay.transcript`);
    fs.writeFileSync(out, `${session.transcript.join('\n')}\n${session.stderr ? `--- stderr\n${session.stderr}` : ''}`);
    console.log(session.finding ? `replay: FINDING ${session.finding.kind}: ${session.finding.detail}` : 'replay: no finding');
    console.log(`transcript: ${out}`);
    process.exitCode = session.finding ? 1 : 0;
    return;
  }
  let lines = 0;
  let moves = 0;
  let lost = 0;
  const findings = [];
  const kinds = new Map();
  let sessions = 0;
  for (let i = 0; i < opts.sessions && findings.length < opts.maxFindings; i++) {
    const seed = opts.seed + i;
    const session = await runSession(opts, seed);
    sessions++;
    lines += session.lines;
    moves += session.referee.moves;
    if (session.referee.lost) lost++;
    if (session.finding) {
      const file = path.join(opts.out, `session-${seed}.script`);
      session.save(file, [
        `cecpfuzz session, seed ${seed}, engine ${opts.engine} --cecp`,
        `finding after ${((Date.now() - started) / 1000).toFixed(1)} s (session ${i + 1}): ${session.finding.kind}`,
        ...session.finding.detail.split('\n'),
        `replay: node tests/referee/cecpfuzz.mjs --engine ${opts.engine} --replay ${file}`,
      ]);
      findings.push({ seed, file, ...session.finding, at: (Date.now() - started) / 1000 });
      const key = `${session.finding.kind}: ${session.finding.detail.replace(/\d+/g, 'N').slice(0, 60)}`;
      kinds.set(key, (kinds.get(key) ?? 0) + 1);
      console.log(`session ${seed}: FINDING ${session.finding.kind} after ${findings.at(-1).at.toFixed(1)} s: ${session.finding.detail.slice(0, 600)}\n  saved ${file}`);
    }
  }
  const seconds = (Date.now() - started) / 1000;
  console.log(`cecpfuzz: ${sessions} sessions (seeds ${opts.seed}..${opts.seed + sessions - 1}), ${lines} lines sent, ` +
    `${moves} engine moves refereed, ${findings.length} failing sessions in ${seconds.toFixed(0)} s` +
    (lost ? `; the referee lost track in ${lost} sessions (not faults)` : ''));
  for (const [key, count] of kinds) console.log(`  ${count} x ${key}`);
  console.log(`failing sessions saved in ${opts.out}`);
  process.exitCode = findings.length === 0 ? 0 : 1;
}

main().catch((err) => {
  console.error(`cecpfuzz: ${err.stack}`);
  process.exitCode = 2;
});
