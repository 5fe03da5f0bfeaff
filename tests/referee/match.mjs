#!/usr/bin/env node
// Plays complete games between xboard engines with chess.js as the referee.
//
// Every move an engine sends must be legal in the referee's position (so the
// engine's board agrees with it), every result an engine claims must match
// the referee's verdict, and every game ends by a rule of chess as the
// referee sees it. Each game gets a fresh process per side (the engine asks
// for reuse=0) in a directory of its own, so log.txt files do not collide.
//
// Usage: node match.mjs --white murtlex --black fairymax [options]
//   --engine PATH       murtlex binary (default: $MURTLEX_BIN or build/murtlex)
//   --fairymax PATH     fairymax binary (default: /usr/games/fairymax)
//   --sjeng PATH        sjeng binary (default: /usr/games/sjeng), the
//                       opponent "sjeng", an xboard engine like fairymax
//   --white NAME, --black NAME   "murtlex", "fairymax", "sjeng" or
//                       "stockfish" (first game; sides alternate from game
//                       to game)
//   --games N           number of games (default 2)
//   --depth N           "sd" sent to every engine (default 2)
//   --opponent-depth N  the depth of murtlex's opponents instead (a weaker
//                       opponent gives murtlex mates to find)
//   --move-timeout S    seconds an engine may take for one move (default 60)
//   --max-plies N       safety cap; a game that reaches it fails (default 3000)
//   --out DIR           where PGN, transcripts and engine logs go
//   --seed-moves LIST   comma-separated opening moves played before the
//                       engines take over (coordinate notation)
//   --fen FEN           start every game from this position
//   --client KIND       how murtlex is driven: "xboard" (default: the default
//                       protocol in force mode, as in a GUI) or "python-chess"
//                       (murtlex --cecp, driven request by request as
//                       python-chess's xboard client drives an engine: new or
//                       force, setboard, remove/undo back to the common
//                       position, usermove, level/st/sd, time/otim,
//                       post/nopost, easy/hard, go, then ping/pong) or "uci"
//                       (murtlex in UCI mode, driven as python-chess's UCI
//                       client drives an engine: uci, setoption, ucinewgame
//                       and isready, position with the game's moves, go with
//                       the clocks or a depth; the bare executable in odd
//                       games, murtlex --uci in even ones)
//   --stockfish PATH    stockfish binary (default: /usr/games/stockfish),
//                       the opponent "stockfish" spoken to over UCI
//   --skill N           stockfish's Skill Level (default 0)
//   --tc BASE+INC       clocks in seconds (e.g. 60+0, 180+2): the runner
//                       keeps both clocks and a side whose clock runs out
//                       loses on time (a fault for murtlex); without it each
//                       move is searched to --depth
//   --takebacks N       python-chess and uci clients: N times a game, take
//                       back one, two or three plies before murtlex's turn
//                       and play on
//   --analyse N         python-chess and uci clients: N times a game,
//                       analyse the position before the move (xboard:
//                       post, analyze, ".", exit; UCI: MultiPV 1 to 4, go
//                       infinite, isready, stop, or go depth with searchmoves)
//   --ponder            uci client: ponder on the expected reply (go ponder,
//                       then ponderhit or stop), as python-chess's
//                       play(ponder=True) does
//   --times FILE        python-chess and uci clients: append one line per
//                       murtlex move: ply, seconds used, clock before, depth
// Exit status: 0 when every game ended by a rule with no fault, 1 otherwise.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Chess } from 'chess.js';
import {
  Fault, XboardEngine, refereeVerdict, toCoordinate, coordinateHistory,
  START_FEN, HANDSHAKE_TIMEOUT_MS, RESULT_RE, MOVE_RE, ILLEGAL_RE,
} from './engineproc.mjs';

// How many times a game whose opponent never started or died is played again.
const MAX_VOID_REPLAYS = 3;

function parseArgs(argv) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const opts = {
    engine: process.env.MURTLEX_BIN || path.resolve(here, '../../build/murtlex'),
    fairymax: '/usr/games/fairymax',
    sjeng: '/usr/games/sjeng',
    white: 'murtlex',
    black: 'fairymax',
    games: 2,
    depth: 2,
    moveTimeout: 60,
    maxPlies: 3000,
    out: null,
    seedMoves: [],
    fen: null,
    client: 'xboard',
    stockfish: '/usr/games/stockfish',
    skill: 0,
    tc: null,
    takebacks: 0,
    analyse: 0,
    ponder: false,
    times: null,
  };
  for (let i = 2; i < argv.length; i++) {
    const key = argv[i];
    if (key === '--ponder') {
      opts.ponder = true;
      continue;
    }
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value after ${key}`);
    i++;
    switch (key) {
      // Each engine runs in a directory of its own: a relative path is
      // taken from here.
      case '--engine': opts.engine = value.includes('/') ? path.resolve(value) : value; break;
      case '--fairymax': opts.fairymax = value; break;
      case '--sjeng': opts.sjeng = value; break;
      case '--white': opts.white = value; break;
      case '--black': opts.black = value; break;
      case '--games': opts.games = Number.parseInt(value, 10); break;
      case '--depth': opts.depth = Number.parseInt(value, 10); break;
      case '--opponent-depth': opts.opponentDepth = Number.parseInt(value, 10); break;
      case '--move-timeout': opts.moveTimeout = Number(value); break;
      case '--max-plies': opts.maxPlies = Number.parseInt(value, 10); break;
      case '--out': opts.out = value; break;
      case '--seed-moves': opts.seedMoves = value.split(',').filter(Boolean); break;
      case '--fen': opts.fen = value; break;
      case '--client': opts.client = value; break;
      case '--stockfish': opts.stockfish = value; break;
      case '--skill': opts.skill = Number.parseInt(value, 10); break;
      case '--tc': {
        const m = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/.exec(value);
        if (!m) throw new Error('--tc takes BASE+INC in seconds');
        opts.tc = { base: Number(m[1]), inc: Number(m[2]) };
        break;
      }
      case '--takebacks': opts.takebacks = Number.parseInt(value, 10); break;
      case '--analyse': opts.analyse = Number.parseInt(value, 10); break;
      case '--times': opts.times = value; break;
      default: throw new Error(`unknown option ${key}`);
    }
  }
  for (const side of [opts.white, opts.black]) {
    if (!['murtlex', 'fairymax', 'sjeng', 'stockfish'].includes(side)) throw new Error(`unknown engine ${side}`);
  }
  if (!['xboard', 'python-chess', 'uci'].includes(opts.client)) throw new Error(`unknown client ${opts.client}`);
  if (!(opts.games > 0)) throw new Error('--games must be positive');
  opts.out ??= fs.mkdtempSync(path.join(os.tmpdir(), 'murtlex-match-'));
  fs.mkdirSync(opts.out, { recursive: true });
  return opts;
}

// Checks a result line an engine sent against the referee's verdict.
function checkClaim(engine, claimLine, verdict) {
  const claimed = RESULT_RE.exec(claimLine)[1];
  if (!verdict || !verdict.needsClaim) {
    throw new Fault(engine.label, 'false claim', `claimed "${claimLine}" in a position with legal moves`);
  }
  if (claimed !== verdict.result) {
    throw new Fault(engine.label, 'false claim', `claimed "${claimLine}", referee says ${verdict.result} by ${verdict.termination}`);
  }
}

// The last board diagram in an engine's log.txt, as eight rank strings
// from rank 8 down ("rnbqkbnr", "." for an empty square), or null. Lines
// may end in CR LF (a Windows build's log).
function lastLoggedDiagram(logText) {
  const ranks = [...logText.matchAll(/^([1-8]) \|([^|]{15})\| \1\r?$/gm)];
  if (ranks.length < 8) return null;
  return ranks.slice(-8).map((m) => m[2].replaceAll(' ', ''));
}

function refereeDiagram(chess) {
  return chess.board().map((rank) => rank.map((sq) => {
    if (!sq) return '.';
    return sq.color === 'w' ? sq.type.toUpperCase() : sq.type;
  }).join(''));
}

// The fixed depth an engine searches to.
function depthOf(opts, name) {
  return name === 'murtlex' ? opts.depth : opts.opponentDepth ?? opts.depth;
}

function engineCommand(opts, name) {
  if (name === 'murtlex') return opts.client === 'python-chess' ? [opts.engine, ['--cecp']] : [opts.engine, []];
  const paths = { stockfish: opts.stockfish, sjeng: opts.sjeng, fairymax: opts.fairymax };
  return [paths[name], []];
}

const THINKING_RE = /^(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$/;
const PONG_TIMEOUT_MS = 10000;
const ANALYSIS_WAIT_MS = 5000;

// A PV of coordinate moves must replay from the position.
function checkLine(who, fen, moves, line) {
  const board = new Chess(fen);
  for (const text of moves) {
    try {
      board.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined });
    } catch {
      throw new Fault(who, 'bad thinking output', `"${line}": ${text} is not legal in ${board.fen()}`);
    }
  }
}

// An xboard engine in force mode, as a GUI drives it: it is told the moves
// it has not seen, then "go". A game that went back (a takeback) starts
// again with "new" and all the moves.
class ForcePlayer {
  constructor(opts, name, label, transcript) {
    this.opts = opts;
    this.name = name;
    this.label = label;
    this.engine = new XboardEngine(name, label, ...engineCommand(opts, name), transcript);
    this.told = [];
  }

  async start(rootFen) {
    if (rootFen !== START_FEN) throw new Fault('runner', 'usage', `${this.label} cannot start from a FEN`);
    await this.engine.handshake(depthOf(this.opts, this.name));
  }

  async requestMove(chess, clocks) {
    const history = coordinateHistory(chess);
    const e = this.engine;
    e.send('force');
    if (this.told.some((m, i) => history[i] !== m)) {
      e.send('new');
      e.send('force');
      if (!this.opts.tc) e.send(`sd ${depthOf(this.opts, this.name)}`);
      this.told = [];
    }
    for (const move of history.slice(this.told.length)) e.sendMove(move);
    this.told = history.slice();
    if (clocks) {
      const own = chess.turn();
      const other = own === 'w' ? 'b' : 'w';
      if (this.told.length < 2) e.send(`level 0 ${Math.floor(this.opts.tc.base / 60)}:${String(this.opts.tc.base % 60).padStart(2, '0')} ${this.opts.tc.inc}`);
      e.send(`time ${Math.max(1, Math.round(clocks[own] * 100))}`);
      e.send(`otim ${Math.max(1, Math.round(clocks[other] * 100))}`);
    }
    e.send('go');
    const reply = await e.expect(
      (line) => (MOVE_RE.test(line) || RESULT_RE.test(line) || ILLEGAL_RE.test(line) ? line : null),
      this.opts.moveTimeout * 1000, 'move');
    const receivedAt = Date.now();
    if (ILLEGAL_RE.test(reply)) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${reply}"`);
    if (RESULT_RE.test(reply)) return { claim: reply, receivedAt };
    const move = MOVE_RE.exec(reply)[1];
    this.told.push(move);
    return { move, receivedAt, claims: [] };
  }

  // After the opponent's move: a refusal shows as soon as it arrives.
  afterOpponentMove() { this.engine.checkNoRefusal(); }

  async finish(outcome) {
    this.engine.send(`result ${outcome.result} {${outcome.termination}}`);
    this.engine.checkNoRefusal();
    await this.engine.quit();
  }
}

// murtlex --cecp driven as python-chess's xboard client drives an engine.
class PyChessPlayer {
  constructor(opts, label, transcript) {
    this.opts = opts;
    this.name = 'murtlex';
    this.label = label;
    this.engine = new XboardEngine('murtlex', label, ...engineCommand(opts, 'murtlex'), transcript);
    this.stack = null; // the moves the engine has been told; null before the game's first request
    this.requests = 0;
    this.pings = 0;
    // A result the engine announced right after its own move (a mate it
    // gave): the game's end needs no second announcement.
    this.announced = null;
  }

  async start(rootFen) {
    this.rootFen = rootFen;
    const e = this.engine;
    e.send('xboard');
    e.send('protover 2');
    await e.expect((line) => {
      const m = /^feature\s+(.*)$/.exec(line);
      if (!m) return null;
      for (const f of m[1].matchAll(/(\w+)=("[^"]*"|\S+)/g)) e.features[f[1]] = f[2];
      return e.features.done === '1' ? line : null;
    }, HANDSHAKE_TIMEOUT_MS, 'feature done=1');
    for (const required of ['ping', 'setboard']) {
      if (e.features[required] !== '1') {
        throw new Fault(this.label, 'refused by the client', `xboard engine did not declare required feature: ${required}`);
      }
    }
    // The client answers the features it does not use.
    for (const name of ['draw', 'pause', 'nps', 'memory', 'smp']) if (e.features[name] === '1') e.send(`rejected ${name}`);
  }

  async ping() {
    const id = ++this.pings;
    this.engine.send(`ping ${id}`);
    const seen = [];
    await this.engine.expect((line) => {
      if (line === `pong ${id}`) return line;
      seen.push(line);
      return null;
    }, PONG_TIMEOUT_MS, `pong ${id}`);
    return seen;
  }

  // Lines the engine may write between requests: results only.
  checkQuietLines(lines, verdict) {
    const claims = [];
    for (const line of lines) {
      if (RESULT_RE.test(line)) claims.push(line);
      else if (line.trim() !== '') throw new Fault(this.label, 'unexpected output', `"${line}"`);
    }
    for (const claim of claims) {
      if (!verdict || RESULT_RE.exec(claim)[1] !== verdict.result) {
        throw new Fault(this.label, 'false claim', `claimed "${claim}"` + (verdict ? `, referee says ${verdict.result}` : ' with the game going on'));
      }
    }
    if (claims.length > 0) this.announced = claims[0];
    return claims;
  }

  // New game or force, set-up, remove/undo back to the common position,
  // then the moves.
  sync(chess) {
    const e = this.engine;
    const history = coordinateHistory(chess);
    const newGame = this.stack === null;
    if (newGame) {
      e.send('new');
      this.stack = [];
    }
    e.send('force');
    if (newGame && this.rootFen !== START_FEN) e.send(`setboard ${this.rootFen}`);
    let common = 0;
    while (common < this.stack.length && common < history.length && this.stack[common] === history[common]) common++;
    while (this.stack.length > common + 1) {
      e.send('remove');
      this.stack.length -= 2;
    }
    while (this.stack.length > common) {
      e.send('undo');
      this.stack.length -= 1;
    }
    for (const move of history.slice(this.stack.length)) {
      e.send(`usermove ${move}`);
      this.stack.push(move);
    }
  }

  async requestMove(chess, clocks) {
    const e = this.engine;
    this.sync(chess);
    this.requests++;
    const own = chess.turn();
    const other = own === 'w' ? 'b' : 'w';
    if (clocks) {
      const base = Math.floor(clocks[own]);
      e.send(`level 0 ${Math.floor(base / 60)}:${String(base % 60).padStart(2, '0')} ${this.opts.tc.inc}`);
    } else {
      e.send(`sd ${this.opts.depth}`);
    }
    if (clocks) {
      e.send(`time ${Math.max(1, Math.round(clocks[own] * 100))}`);
      e.send(`otim ${Math.max(1, Math.round(clocks[other] * 100))}`);
    }
    const post = this.requests % 2 === 1;
    e.send(post ? 'post' : 'nopost');
    e.send(this.requests % 3 === 0 ? 'hard' : 'easy');
    e.send('go');
    const fen = chess.fen();
    const thinking = [];
    const reply = await e.expect((line) => {
      if (MOVE_RE.test(line) || RESULT_RE.test(line) || ILLEGAL_RE.test(line)) return line;
      const t = THINKING_RE.exec(line);
      if (t && post) {
        const pv = t[5].trim().split(/\s+/);
        checkLine(this.label, fen, pv, line);
        thinking.push({ depth: Number(t[1]), pv });
        return null;
      }
      if (line.trim() !== '') throw new Fault(this.label, 'unexpected output', `"${line}" while thinking`);
      return null;
    }, this.opts.moveTimeout * 1000, 'move');
    const receivedAt = Date.now();
    if (ILLEGAL_RE.test(reply)) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${reply}"`);
    if (RESULT_RE.test(reply)) return { claim: reply, receivedAt };
    const move = MOVE_RE.exec(reply)[1];
    if (post && thinking.length > 0 && thinking[thinking.length - 1].pv[0] !== move) {
      throw new Fault(this.label, 'bad thinking output', `played ${move}, the deepest line starts ${thinking[thinking.length - 1].pv[0]}`);
    }
    this.stack.push(move);
    const after = await this.ping();
    return { move, receivedAt, afterMove: after, depth: thinking.length > 0 ? thinking[thinking.length - 1].depth : null };
  }

  // Analysis of the position: post, analyze, a status request, exit.
  async analyse(chess) {
    const e = this.engine;
    this.sync(chess);
    const quiet = await this.ping();
    this.checkQuietLines(quiet, null);
    const fen = chess.fen();
    e.send('post');
    e.send('analyze');
    let lines = 0;
    try {
      await e.expect((line) => {
        const t = THINKING_RE.exec(line);
        if (t) {
          checkLine(this.label, fen, t[5].trim().split(/\s+/), line);
          return ++lines >= 3 ? line : null;
        }
        if (line.trim() !== '') throw new Fault(this.label, 'unexpected output', `"${line}" in analysis`);
        return null;
      }, ANALYSIS_WAIT_MS, 'analysis lines');
    } catch (err) {
      if (err.kind !== 'hang') throw err;
    }
    e.send('.');
    e.send('exit');
    const rest = await this.ping();
    for (const line of rest) {
      const t = THINKING_RE.exec(line);
      if (t) checkLine(this.label, fen, t[5].trim().split(/\s+/), line);
      else if (!/^stat01: \d+ \d+ \d+ \d+ \d+/.test(line) && line.trim() !== '') {
        throw new Fault(this.label, 'unexpected output', `"${line}" in analysis`);
      }
    }
    if (lines === 0) throw new Fault(this.label, 'hang', 'no analysis line');
  }

  // The opponent's move is told with the next request.
  afterOpponentMove() {}

  // The end: the last moves are told, and any result the engine announces
  // must be the referee's; a mate or stalemate must be announced.
  async finish(outcome, chess, verdict) {
    this.sync(chess);
    const lines = await this.ping();
    const claims = this.checkQuietLines(lines.filter((l) => !THINKING_RE.test(l)), verdict);
    if (verdict && verdict.needsClaim && claims.length === 0 && !this.announced && !outcome.claim) {
      throw new Fault(this.label, 'missed result', `no result line for ${verdict.termination}`);
    }
    await this.engine.quit();
  }
}

// An engine spoken to over UCI (stockfish).
class UciPlayer {
  constructor(opts, label, transcript) {
    this.opts = opts;
    this.name = 'stockfish';
    this.label = label;
    this.engine = new XboardEngine('stockfish', label, ...engineCommand(opts, 'stockfish'), transcript);
  }

  async start(rootFen) {
    this.rootFen = rootFen;
    const e = this.engine;
    e.send('uci');
    await e.expect((line) => (line === 'uciok' ? line : null), HANDSHAKE_TIMEOUT_MS, 'uciok');
    e.send(`setoption name Skill Level value ${this.opts.skill}`);
    // Room for pipes and a busy machine, so its clock is not lost by the
    // runner's measure.
    e.send('setoption name Move Overhead value 100');
    e.send('ucinewgame');
    e.send('isready');
    await e.expect((line) => (line === 'readyok' ? line : null), HANDSHAKE_TIMEOUT_MS, 'readyok');
  }

  async requestMove(chess, clocks) {
    const e = this.engine;
    const history = coordinateHistory(chess);
    const start = this.rootFen === START_FEN ? 'startpos' : `fen ${this.rootFen}`;
    e.send(`position ${start}${history.length > 0 ? ` moves ${history.join(' ')}` : ''}`);
    if (clocks) {
      const inc = Math.round(this.opts.tc.inc * 1000);
      e.send(`go wtime ${Math.max(1, Math.round(clocks.w * 1000))} btime ${Math.max(1, Math.round(clocks.b * 1000))} winc ${inc} binc ${inc}`);
    } else {
      e.send(`go depth ${depthOf(this.opts, this.name)}`);
    }
    const reply = await e.expect((line) => (/^bestmove\s/.test(line) ? line : null), this.opts.moveTimeout * 1000, 'bestmove');
    return { move: reply.split(/\s+/)[1], receivedAt: Date.now() };
  }

  afterOpponentMove() {}

  async finish() { await this.engine.quit(); }
}

const UCI_OPTIONS = {
  // name: the type GUIs expect it to have
  Hash: 'spin', Threads: 'spin', 'Clear Hash': 'button', MultiPV: 'spin', Ponder: 'check',
};
const INFO_NUMBERS = ['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'hashfull', 'currmovenumber'];
const BESTMOVE_RE = /^bestmove\s+(\S+)(?:\s+ponder\s+(\S+))?\s*$/;
const ANALYSIS_LINES = 3;

// An "info" line as python-chess reads it; a token it would not know is a
// fault.
function parseUciInfo(who, line) {
  const tokens = line.trim().split(/\s+/);
  const info = {};
  for (let i = 1; i < tokens.length; i++) {
    const token = tokens[i];
    if (token === 'string') {
      info.string = tokens.slice(i + 1).join(' ');
      break;
    }
    if (token === 'pv') {
      info.pv = tokens.slice(i + 1);
      break;
    }
    if (token === 'score') {
      const kind = tokens[++i];
      const value = Number(tokens[++i]);
      if (!['cp', 'mate'].includes(kind) || !Number.isInteger(value) || (kind === 'mate' && value === 0)) {
        throw new Fault(who, 'bad thinking output', `"${line}": bad score`);
      }
      info.score = { kind, value };
    } else if (INFO_NUMBERS.includes(token)) {
      const value = Number(tokens[++i]);
      if (!Number.isInteger(value) || value < 0) throw new Fault(who, 'bad thinking output', `"${line}": bad ${token}`);
      info[token] = value;
    } else if (token === 'currmove') {
      info.currmove = tokens[++i];
    } else {
      throw new Fault(who, 'bad thinking output', `"${line}": unknown token ${token}`);
    }
  }
  return info;
}

// A line with a pv: it replays. A mate score is the search's value: the
// line may stop short of the mate (the engine cuts a line where it holds
// moves no longer playable), never go past it, and where it gets that far
// it mates.
function checkUciLine(who, fen, info, line) {
  checkLine(who, fen, info.pv, line);
  if (info.pv.length === 0) throw new Fault(who, 'bad thinking output', `"${line}": empty pv`);
  if (info.score?.kind !== 'mate') return;
  const board = new Chess(fen);
  for (const text of info.pv) board.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
  const n = info.score.value;
  const plies = n > 0 ? 2 * n - 1 : -2 * n;
  if (info.pv.length > plies || (info.pv.length === plies) !== board.isCheckmate()) {
    throw new Fault(who, 'bad thinking output', `"${line}": mate ${n} but the line does not end so`);
  }
}

// murtlex in UCI mode, driven as python-chess's UCI client (popen_uci)
// drives an engine, with the checks a careful GUI would add: exactly one
// bestmove per go (an isready after each answer finds no second one), a
// legal bestmove and ponder move, info lines that parse and replay.
class MurtlexUciPlayer {
  constructor(opts, label, transcript, round) {
    this.opts = opts;
    this.name = 'murtlex';
    this.label = label;
    this.round = round;
    // The bare executable (its first line switches it) and --uci in turn.
    const args = round % 2 === 1 ? [] : ['--uci'];
    this.engine = new XboardEngine('murtlex', label, opts.engine, args, transcript);
    this.newGame = true;
    this.pondering = null; // { history, clocks } while a go ponder runs
    this.analyses = 0;
  }

  async start(rootFen) {
    this.rootFen = rootFen;
    const e = this.engine;
    e.send('uci');
    const options = {};
    await e.expect((line) => {
      const m = /^option name (.+?) type (\S+)/.exec(line);
      if (m) options[m[1]] = m[2];
      return line === 'uciok' ? line : null;
    }, HANDSHAKE_TIMEOUT_MS, 'uciok');
    for (const [name, type] of Object.entries(UCI_OPTIONS)) {
      if (options[name] !== type) throw new Fault(this.label, 'refused by the client', `option ${name} is ${options[name] ?? 'missing'}, not ${type}`);
    }
    // configure(), as a user's script does.
    e.send('setoption name Hash value 32');
    e.send(`setoption name Threads value ${1 + (this.round % 2)}`);
    await this.ready();
  }

  // isready and its readyok; anything but info lines before it is a fault
  // (a second bestmove, an error).
  async ready(fen = null) {
    const e = this.engine;
    e.send('isready');
    await e.expect((line) => {
      if (line === 'readyok') return line;
      this.checkQuietLine(line, fen);
      return null;
    }, PONG_TIMEOUT_MS, 'readyok');
  }

  checkQuietLine(line, fen) {
    if (line.startsWith('info ')) {
      const info = parseUciInfo(this.label, line);
      if (info.pv && fen) checkUciLine(this.label, fen, info, line);
      if (info.string !== undefined) throw new Fault(this.label, 'unexpected output', `"${line}"`);
      return;
    }
    if (line.trim() !== '') throw new Fault(this.label, 'unexpected output', `"${line}"`);
  }

  positionCommand(history) {
    const start = this.rootFen === START_FEN ? 'startpos' : `fen ${this.rootFen}`;
    return `position ${start}${history.length > 0 ? ` moves ${history.join(' ')}` : ''}`;
  }

  goCommand(clocks, ponder) {
    if (!clocks) return `go${ponder ? ' ponder' : ''} depth ${this.opts.depth}`;
    const inc = Math.round(this.opts.tc.inc * 1000);
    return `go${ponder ? ' ponder' : ''} wtime ${Math.max(1, Math.round(clocks.w * 1000))} btime ${Math.max(1, Math.round(clocks.b * 1000))} winc ${inc} binc ${inc}`;
  }

  // Waits for the one bestmove of a go on fen; every info line before it
  // must parse and replay. The bestmove's move starts the deepest line.
  async bestmove(fen, what) {
    let deepest = null;
    const reply = await this.engine.expect((line) => {
      if (BESTMOVE_RE.test(line)) return line;
      if (line.startsWith('info ')) {
        const info = parseUciInfo(this.label, line);
        if (info.pv) {
          checkUciLine(this.label, fen, info, line);
          if ((info.multipv ?? 1) === 1) deepest = info;
        }
        if (info.currmove) checkLine(this.label, fen, [info.currmove], line);
        return null;
      }
      if (line.trim() !== '') throw new Fault(this.label, 'unexpected output', `"${line}" ${what}`);
      return null;
    }, this.opts.moveTimeout * 1000, `bestmove ${what}`);
    const m = BESTMOVE_RE.exec(reply);
    const move = m[1];
    const ponder = m[2] ?? null;
    const board = new Chess(fen);
    // The null move answers a position without a legal move (a ponder
    // search on the mating move, say), and only such a position.
    if (move === '0000') {
      if (board.moves().length > 0 || ponder) throw new Fault(this.label, 'illegal move', `"${reply}" in ${fen}`);
      return { move, ponder: null, depth: null };
    }
    try {
      board.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
      if (ponder) board.move({ from: ponder.slice(0, 2), to: ponder.slice(2, 4), promotion: ponder[4] });
    } catch {
      throw new Fault(this.label, 'illegal move', `"${reply}" in ${fen}`);
    }
    if (deepest && deepest.pv[0] !== move) {
      throw new Fault(this.label, 'bad thinking output', `bestmove ${move}, the deepest line starts ${deepest.pv[0]}`);
    }
    return { move, ponder, depth: deepest?.depth ?? null };
  }

  async syncGame() {
    if (!this.newGame) return;
    this.newGame = false;
    this.engine.send('ucinewgame');
    await this.ready();
  }

  async requestMove(chess, clocks) {
    const e = this.engine;
    const history = coordinateHistory(chess);
    // 1. A ponder search: ponderhit when the expected reply came, else stop
    //    and throw its bestmove away.
    if (this.pondering) {
      const ponder = this.pondering;
      this.pondering = null;
      if (ponder.history.join(' ') === history.join(' ')) {
        e.send('ponderhit');
        return this.answer(chess, clocks, await this.bestmove(chess.fen(), 'after ponderhit'));
      }
      e.send('stop');
      await this.bestmove(ponder.fen, 'after stop while pondering');
    }
    // 2. The game's moves and the clocks.
    await this.syncGame();
    if (this.opts.ponder) e.send('setoption name Ponder value true');
    e.send(this.positionCommand(history));
    e.send(this.goCommand(clocks, false));
    return this.answer(chess, clocks, await this.bestmove(chess.fen(), 'after go'));
  }

  // A legal answer: no second bestmove behind it; with pondering, the
  // search on the expected reply starts.
  async answer(chess, clocks, best) {
    const receivedAt = Date.now();
    await this.ready();
    if (this.opts.ponder && best.ponder) {
      const history = [...coordinateHistory(chess), best.move, best.ponder];
      const board = new Chess(chess.fen());
      board.move({ from: best.move.slice(0, 2), to: best.move.slice(2, 4), promotion: best.move[4] });
      board.move({ from: best.ponder.slice(0, 2), to: best.ponder.slice(2, 4), promotion: best.ponder[4] });
      this.engine.send(this.positionCommand(history));
      this.engine.send(this.goCommand(clocks, true));
      this.pondering = { history, fen: board.fen() };
    }
    return { move: best.move, receivedAt, depth: best.depth };
  }

  // A bestmove while pondering, before ponderhit or stop, is a fault.
  afterOpponentMove() {
    const early = this.engine.lines.find((line) => line.startsWith('bestmove'));
    if (early) throw new Fault(this.label, 'unexpected output', `"${early}" while pondering`);
  }

  // python-chess's analysis() with multipv and analyse() with a depth, in
  // turn: MultiPV K, go infinite, isready during the search, stop; or
  // go depth with searchmoves. Each depth's lines: multipv 1..K with
  // different first moves, all replaying.
  async analyse(chess) {
    const e = this.engine;
    await this.finishPonder();
    await this.syncGame();
    const fen = chess.fen();
    const legal = chess.moves({ verbose: true }).map(toCoordinate);
    const k = 1 + (this.analyses % 4);
    const infinite = this.analyses % 2 === 0;
    this.analyses++;
    e.send(`setoption name MultiPV value ${k}`);
    e.send(this.positionCommand(coordinateHistory(chess)));
    const restricted = infinite ? [] : legal.filter((_, i) => i % 3 === 0).slice(0, 3);
    e.send(infinite ? 'go infinite' : `go depth 3${restricted.length > 0 ? ` searchmoves ${restricted.join(' ')}` : ''}`);
    const byDepth = new Map();
    let readySent = false;
    let stopSent = false;
    const started = Date.now();
    const reply = await e.expect((line) => {
      if (BESTMOVE_RE.test(line)) return line;
      if (line === 'readyok' && readySent) {
        readySent = false;
        if (infinite) {
          e.send('stop');
          stopSent = true;
        }
        return null;
      }
      if (!line.startsWith('info ')) throw new Fault(this.label, 'unexpected output', `"${line}" in analysis`);
      const info = parseUciInfo(this.label, line);
      if (!info.pv) return null;
      checkUciLine(this.label, fen, info, line);
      if (!byDepth.has(info.depth)) byDepth.set(info.depth, []);
      byDepth.get(info.depth).push(info);
      if (infinite && !readySent && !stopSent && (byDepth.size >= ANALYSIS_LINES || Date.now() - started > ANALYSIS_WAIT_MS)) {
        e.send('isready');
        readySent = true;
      }
      return null;
    }, this.opts.moveTimeout * 1000, 'bestmove in analysis');
    if (infinite && !stopSent) throw new Fault(this.label, 'unexpected output', `"${reply}" before stop in go infinite`);
    const best = BESTMOVE_RE.exec(reply)[1];
    if (!legal.includes(best)) throw new Fault(this.label, 'illegal move', `analysis bestmove ${best} in ${fen}`);
    if (restricted.length > 0 && !restricted.includes(best)) {
      throw new Fault(this.label, 'bad thinking output', `bestmove ${best} outside searchmoves ${restricted.join(' ')}`);
    }
    const wanted = Math.min(k, restricted.length > 0 ? restricted.length : legal.length);
    for (const [depth, lines] of byDepth) {
      const numbers = lines.map((l) => l.multipv ?? 1);
      const firsts = new Set(lines.map((l) => l.pv[0]));
      const expected = Array.from({ length: wanted }, (_, i) => i + 1);
      if (numbers.join(' ') !== expected.join(' ') || firsts.size !== lines.length) {
        throw new Fault(this.label, 'bad thinking output', `depth ${depth}: multipv ${numbers.join(',')} for ${wanted} lines`);
      }
      if (restricted.length > 0 && lines.some((l) => !restricted.includes(l.pv[0]))) {
        throw new Fault(this.label, 'bad thinking output', `depth ${depth}: a line outside searchmoves`);
      }
    }
    if (byDepth.size === 0) throw new Fault(this.label, 'hang', 'no analysis line');
    e.send('setoption name MultiPV value 1');
    await this.ready();
  }

  async finishPonder() {
    if (!this.pondering) return;
    const ponder = this.pondering;
    this.pondering = null;
    this.engine.send('stop');
    await this.bestmove(ponder.fen, 'after stop while pondering');
  }

  async finish() {
    await this.finishPonder();
    await this.ready();
    await this.engine.quit();
  }
}

function makePlayer(opts, name, label, transcript, round) {
  if (name === 'stockfish') return new UciPlayer(opts, label, transcript);
  if (name === 'murtlex' && opts.client === 'python-chess') return new PyChessPlayer(opts, label, transcript);
  if (name === 'murtlex' && opts.client === 'uci') return new MurtlexUciPlayer(opts, label, transcript, round);
  return new ForcePlayer(opts, name, label, transcript);
}

// Takes back one, two or three plies (in turn) for the python-chess client,
// never past the start of the game.
function takeBack(chess, count) {
  const plies = 1 + (count % 3);
  if (chess.history().length < plies + 1) return 0;
  for (let i = 0; i < plies; i++) chess.undo();
  return plies;
}

async function playGame(opts, round, whiteName, blackName) {
  const rootFen = opts.fen ?? START_FEN;
  const chess = new Chess(rootFen);
  const transcript = [];
  const sides = {
    w: makePlayer(opts, whiteName, `${whiteName}(white)`, transcript, round),
    b: makePlayer(opts, blackName, `${blackName}(black)`, transcript, round),
  };
  const clocks = opts.tc ? { w: opts.tc.base, b: opts.tc.base } : null;
  // The clients that send the whole game with each request.
  const pyClient = opts.client === 'python-chess' || opts.client === 'uci';
  const requestClient = (player) => player instanceof PyChessPlayer || player instanceof MurtlexUciPlayer;
  let takebacks = pyClient ? opts.takebacks : 0;
  let analyses = pyClient ? opts.analyse : 0;
  let takenBack = 0;
  let turns = 0;
  let outcome;
  let verdict = null;
  let started = false;
  try {
    await sides.w.start(rootFen);
    await sides.b.start(rootFen);
    started = true;
    for (const text of opts.seedMoves) chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
    for (;;) {
      verdict = refereeVerdict(chess);
      const turn = chess.turn();
      const mover = sides[turn];
      // Mate and stalemate are put to the side to move, which must claim
      // them; the draws that need no claim are adjudicated here. UCI
      // engines and the python-chess client are not asked in a finished
      // position.
      if (verdict && (!verdict.needsClaim || mover instanceof UciPlayer || requestClient(mover))) {
        outcome = { ...verdict };
        break;
      }
      if (chess.history().length >= opts.maxPlies) {
        throw new Fault('runner', 'no result', `still playing after ${opts.maxPlies} plies`);
      }
      const plies = chess.history().length;
      if (requestClient(mover)) {
        // Takebacks and analyses spread over the engine's turns.
        turns++;
        if (takebacks > 0 && turns % 6 === 4) {
          takebacks--;
          takenBack += takeBack(chess, takebacks);
          continue;
        }
        if (analyses > 0 && turns % 5 === 2) {
          analyses--;
          await mover.analyse(chess);
        }
      }
      const clockBefore = clocks ? clocks[turn] : null;
      const asked = Date.now();
      const reply = await mover.requestMove(chess, clocks);
      const used = (reply.receivedAt - asked) / 1000;
      if (reply.claim) {
        if (mover.name !== 'murtlex' && !(verdict && verdict.needsClaim)) {
          // An opponent's resignation or draw claim ends the game without
          // being a fault of the engine under test.
          outcome = { result: RESULT_RE.exec(reply.claim)[1], termination: `${mover.label} claimed ${reply.claim.replaceAll('"', "'")}` };
          break;
        }
        checkClaim(mover, reply.claim, verdict);
        outcome = { ...verdict, claim: reply.claim };
        break;
      }
      const text = reply.move;
      if (verdict) {
        throw new Fault(mover.label, 'illegal move', `played ${text} although the game is over by ${verdict.termination}`);
      }
      try {
        chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined });
      } catch {
        throw new Fault(mover.label, 'illegal move', `${text} in ${chess.fen()}`);
      }
      if (clocks) {
        clocks[turn] -= used;
        if (opts.times && mover.name === 'murtlex') {
          fs.appendFileSync(opts.times, `${round} ${plies} ${used.toFixed(3)} ${clockBefore.toFixed(3)} ${reply.depth ?? '-'}\n`);
        }
        if (clocks[turn] < 0) {
          if (mover.name === 'murtlex') throw new Fault(mover.label, 'time forfeit', `used ${used.toFixed(3)} s with ${clockBefore.toFixed(3)} s on the clock`);
          outcome = { result: turn === 'w' ? '0-1' : '1-0', termination: `${mover.label} lost on time` };
          break;
        }
        clocks[turn] += opts.tc.inc;
      }
      if (reply.afterMove) mover.checkQuietLines(reply.afterMove, refereeVerdict(chess));
      sides[turn === 'w' ? 'b' : 'w'].afterOpponentMove();
    }
    // Tell both the end, as their client does, before they are sent away.
    await sides.w.finish(outcome, chess, verdict);
    await sides.b.finish(outcome, chess, verdict);
    // A claimed result puts the engine's board into its log: it must be
    // the referee's board.
    const claimant = outcome.claim ? sides[chess.turn()] : null;
    if (claimant && claimant.name === 'murtlex') {
      const logged = lastLoggedDiagram(claimant.engine.logText());
      const expected = refereeDiagram(chess);
      if (!logged || logged.join('/') !== expected.join('/')) {
        throw new Fault(claimant.label, 'desynchronised board',
          `board in log.txt ${logged ? logged.join('/') : '(none)'} differs from the referee's ${expected.join('/')}`);
      }
      outcome.boardChecked = true;
    }
    if (takenBack > 0) outcome.takenBack = takenBack;
  } catch (err) {
    if (!(err instanceof Fault)) throw err;
    const faultyWhite = err.who.includes('(white)');
    // An opponent that never started, or that died (Fairy-Max now and then
    // dies at the start of a game on a busy machine, also after its
    // handshake), voids the game: its death is none of murtlex's doing
    // (murtlex's moves reach it only once the referee has passed them).
    const opponentLabels = Object.values(sides).filter((side) => side.name !== 'murtlex').map((side) => side.label);
    if (opponentLabels.includes(err.who) && (!started || err.kind === 'crash')) {
      outcome = { result: '*', termination: `${err.kind} by ${err.who}`, void: err.message };
    } else {
      outcome = {
        result: err.who === 'runner' ? '*' : (faultyWhite ? '0-1' : '1-0'),
        termination: `${err.kind} by ${err.who}`,
        fault: err.message,
      };
    }
  } finally {
    const stem = path.join(opts.out, `game-${String(round).padStart(3, '0')}`);
    sides.w.engine.keepLog(`${stem}-white.log`);
    sides.b.engine.keepLog(`${stem}-black.log`);
    sides.w.engine.dispose();
    sides.b.engine.dispose();
    fs.writeFileSync(`${stem}.transcript`, `${transcript.join('\n')}\n`);
  }
  if (rootFen !== START_FEN) {
    chess.setHeader('SetUp', '1');
    chess.setHeader('FEN', rootFen);
  }
  chess.setHeader('Event', 'murtlex refereed match');
  chess.setHeader('Site', os.hostname());
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.'));
  chess.setHeader('Round', String(round));
  chess.setHeader('White', whiteName);
  chess.setHeader('Black', blackName);
  chess.setHeader('Result', outcome.result);
  chess.setHeader('Termination', outcome.termination);
  if (outcome.fault ?? outcome.void) chess.setComment((outcome.fault ?? outcome.void).replace(/[{}]/g, ''));
  return { ...outcome, plies: chess.history().length, pgn: chess.pgn() };
}

async function main() {
  const opts = parseArgs(process.argv);
  const pgnPath = path.join(opts.out, 'games.pgn');
  fs.writeFileSync(pgnPath, '');
  const tally = new Map();
  let faults = 0;
  let voids = 0;
  for (let round = 1; round <= opts.games; round++) {
    const swap = round % 2 === 0;
    const white = swap ? opts.black : opts.white;
    const black = swap ? opts.white : opts.black;
    let game = await playGame(opts, round, white, black);
    for (let replays = 0; game.void && replays < MAX_VOID_REPLAYS; replays++) {
      voids++;
      console.log(`game ${round}: void (${game.void}), played again`);
      fs.appendFileSync(pgnPath, `${game.pgn}\n\n`);
      game = await playGame(opts, round, white, black);
    }
    if (game.void) faults++;
    fs.appendFileSync(pgnPath, `${game.pgn}\n\n`);
    const opponent = white === 'murtlex' ? black : white;
    const key = `vs ${opponent}: ${game.termination}`;
    tally.set(key, (tally.get(key) ?? 0) + 1);
    if (game.fault) faults++;
    console.log(`game ${round}: ${white} - ${black} ${game.result} (${game.termination}, ${game.plies} plies)` +
      (game.claim ? ` claim "${game.claim}"` : '') + (game.boardChecked ? ', final board agrees' : '') + (game.takenBack ? `, ${game.takenBack} plies taken back` : '') + (game.fault ? `\n  FAULT: ${game.fault}` : '') +
      (game.void ? `\n  VOID ${MAX_VOID_REPLAYS + 1} times: ${game.void}` : ''));
  }
  console.log(`\nterminations (murtlex's opponent):`);
  for (const [key, count] of [...tally.entries()].sort()) console.log(`  ${key}: ${count}`);
  console.log(`PGN, transcripts and engine logs: ${opts.out}`);
  console.log(`${opts.games - faults} passed, ${faults} failed${voids > 0 ? `, ${voids} void games played again` : ''}`);
  process.exitCode = faults === 0 ? 0 : 1;
}

main().catch((err) => {
  console.error(`match: ${err.message}`);
  process.exitCode = 2;
});
