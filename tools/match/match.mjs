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
//   --white NAME, --black NAME   "murtlex" or "fairymax" (first game; sides
//                       alternate from game to game)
//   --games N           number of games (default 2)
//   --depth N           "sd" sent to every engine (default 2)
//   --move-timeout S    seconds an engine may take for one move (default 60)
//   --max-plies N       safety cap; a game that reaches it fails (default 3000)
//   --out DIR           where PGN, transcripts and engine logs go
//   --seed-moves LIST   comma-separated opening moves played before the
//                       engines take over (coordinate notation)
// Exit status: 0 when every game ended by a rule with no fault, 1 otherwise.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Chess } from 'chess.js';

const HANDSHAKE_TIMEOUT_MS = 15000;
const QUIT_TIMEOUT_MS = 10000;
const RESULT_RE = /^(1-0|0-1|1\/2-1\/2)\s*(\{.*\})?\s*$/;
const MOVE_RE = /^move\s+(\S+)/;
const ILLEGAL_RE = /^(Illegal move|Error \(illegal move\))/i;

function parseArgs(argv) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const opts = {
    engine: process.env.MURTLEX_BIN || path.resolve(here, '../../build/murtlex'),
    fairymax: '/usr/games/fairymax',
    white: 'murtlex',
    black: 'fairymax',
    games: 2,
    depth: 2,
    moveTimeout: 60,
    maxPlies: 3000,
    out: null,
    seedMoves: [],
  };
  for (let i = 2; i < argv.length; i++) {
    const key = argv[i];
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value after ${key}`);
    i++;
    switch (key) {
      case '--engine': opts.engine = value; break;
      case '--fairymax': opts.fairymax = value; break;
      case '--white': opts.white = value; break;
      case '--black': opts.black = value; break;
      case '--games': opts.games = Number.parseInt(value, 10); break;
      case '--depth': opts.depth = Number.parseInt(value, 10); break;
      case '--move-timeout': opts.moveTimeout = Number(value); break;
      case '--max-plies': opts.maxPlies = Number.parseInt(value, 10); break;
      case '--out': opts.out = value; break;
      case '--seed-moves': opts.seedMoves = value.split(',').filter(Boolean); break;
      default: throw new Error(`unknown option ${key}`);
    }
  }
  for (const side of [opts.white, opts.black]) {
    if (side !== 'murtlex' && side !== 'fairymax') throw new Error(`unknown engine ${side}`);
  }
  if (!(opts.games > 0)) throw new Error('--games must be positive');
  opts.out ??= fs.mkdtempSync(path.join(os.tmpdir(), 'murtlex-match-'));
  fs.mkdirSync(opts.out, { recursive: true });
  return opts;
}

// A fault ends the game and fails the run; `who` names the engine at fault.
class Fault extends Error {
  constructor(who, kind, detail) {
    super(`${kind} by ${who}: ${detail}`);
    this.who = who;
    this.kind = kind;
  }
}

// One engine process spoken to line by line.
class XboardEngine {
  constructor(name, label, command, args, transcript) {
    this.name = name;           // "murtlex" or "fairymax"
    this.label = label;         // e.g. "murtlex (white)"
    this.transcript = transcript;
    this.lines = [];
    this.waiter = null;
    this.stderr = '';
    this.exited = null;         // { code, signal } once the process is gone
    this.features = {};
    this.cwd = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
    this.proc = spawn(command, args, { cwd: this.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.on('error', (err) => { this.stderr += `spawn error: ${err.message}\n`; this.onExit(127, null); });
    this.proc.stdin.on('error', () => {}); // a dead engine is reported by onExit
    this.proc.stderr.on('data', (chunk) => { this.stderr += chunk.toString(); });
    createInterface({ input: this.proc.stdout }).on('line', (line) => this.onLine(line));
    this.proc.on('exit', (code, signal) => this.onExit(code, signal));
  }

  log(direction, text) {
    this.transcript.push(`${this.label} ${direction} ${text}`);
  }

  onLine(line) {
    this.log('<', line);
    this.lines.push(line);
    this.wake();
  }

  onExit(code, signal) {
    // Let readline drain what the process wrote before it went away.
    setImmediate(() => { this.exited = { code, signal }; this.wake(); });
  }

  wake() {
    if (this.waiter) {
      const waiter = this.waiter;
      this.waiter = null;
      waiter();
    }
  }

  send(line) {
    this.log('>', line);
    if (!this.exited) this.proc.stdin.write(`${line}\n`);
  }

  // Resolves with the first buffered or future line that `match` accepts,
  // dropping the lines before it; throws a Fault on exit or time-out.
  async expect(match, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.lines.length > 0) {
        const line = this.lines.shift();
        const found = match(line);
        if (found) return found;
      }
      if (this.exited) {
        throw new Fault(this.label, 'crash',
          `exited (code ${this.exited.code}, signal ${this.exited.signal}) while waiting for ${what}`);
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Fault(this.label, 'hang', `no ${what} within ${timeoutMs / 1000} s`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
      this.waiter = null;
    }
  }

  async handshake(depth) {
    this.send('xboard');
    this.send('protover 2');
    await this.expect((line) => {
      const m = /^feature\s+(.*)$/.exec(line);
      if (!m) return null;
      for (const f of m[1].matchAll(/(\w+)=("[^"]*"|\S+)/g)) this.features[f[1]] = f[2];
      return this.features.done === '1' ? line : null;
    }, HANDSHAKE_TIMEOUT_MS, 'feature done=1');
    this.send('new');
    this.send('force');
    this.send(`sd ${depth}`);
  }

  // Sends a move played on the board while the engine is in force mode.
  sendMove(move) {
    this.send(this.features.usermove === '1' ? `usermove ${move}` : move);
  }

  // Lines other than moves and results that signal a refused move.
  checkNoRefusal() {
    const refused = this.lines.find((line) => ILLEGAL_RE.test(line));
    if (refused) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${refused}"`);
  }

  async quit() {
    if (!this.exited) {
      this.send('quit');
      let refused = null;
      try {
        refused = await this.expect((line) => (ILLEGAL_RE.test(line) ? line : null), QUIT_TIMEOUT_MS, 'exit after quit');
      } catch (err) {
        if (err.kind === 'hang') {
          this.proc.kill('SIGKILL');
          throw err;
        }
        // 'crash' here just means it exited, which is what quit asks for.
      }
      if (refused) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${refused}"`);
    }
    const { code, signal } = this.exited;
    if (this.name === 'murtlex' && (code !== 0 || signal)) {
      throw new Fault(this.label, 'crash', `exit status ${code}, signal ${signal} after quit`);
    }
    if (/AddressSanitizer|LeakSanitizer|runtime error|Assertion/.test(this.stderr)) {
      throw new Fault(this.label, 'crash', `sanitizer or assertion report on stderr:\n${this.stderr}`);
    }
  }

  logText() {
    const log = path.join(this.cwd, 'log.txt');
    return fs.existsSync(log) ? fs.readFileSync(log, 'latin1') : '';
  }

  keepLog(destination) {
    const log = path.join(this.cwd, 'log.txt');
    if (fs.existsSync(log)) fs.copyFileSync(log, destination);
    if (this.stderr) fs.writeFileSync(`${destination}.stderr`, this.stderr);
  }

  dispose() {
    if (!this.exited) this.proc.kill('SIGKILL');
    fs.rmSync(this.cwd, { recursive: true, force: true });
  }
}

// The referee's verdict on a finished position, or null while play goes on.
function refereeVerdict(chess) {
  const loserIsWhite = chess.turn() === 'w';
  if (chess.isCheckmate()) {
    return { result: loserIsWhite ? '0-1' : '1-0', termination: 'checkmate', needsClaim: true };
  }
  if (chess.isStalemate()) return { result: '1/2-1/2', termination: 'stalemate', needsClaim: true };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', termination: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', termination: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', termination: 'fifty-move rule' };
  return null;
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
// from rank 8 down ("rnbqkbnr", "." for an empty square), or null.
function lastLoggedDiagram(logText) {
  const ranks = [...logText.matchAll(/^([1-8]) \|([^|]{15})\| \1$/gm)];
  if (ranks.length < 8) return null;
  return ranks.slice(-8).map((m) => m[2].replaceAll(' ', ''));
}

function refereeDiagram(chess) {
  return chess.board().map((rank) => rank.map((sq) => {
    if (!sq) return '.';
    return sq.color === 'w' ? sq.type.toUpperCase() : sq.type;
  }).join(''));
}

function toCoordinate(move) {
  return move.from + move.to + (move.promotion ?? '');
}

function engineCommand(opts, name) {
  return name === 'murtlex' ? [opts.engine, []] : [opts.fairymax, []];
}

async function playGame(opts, round, whiteName, blackName) {
  const chess = new Chess();
  const transcript = [];
  const sides = {
    w: new XboardEngine(whiteName, `${whiteName}(white)`, ...engineCommand(opts, whiteName), transcript),
    b: new XboardEngine(blackName, `${blackName}(black)`, ...engineCommand(opts, blackName), transcript),
  };
  // Moves each engine has not been told about yet.
  const pending = { w: [], b: [] };
  let outcome;
  try {
    await sides.w.handshake(opts.depth);
    await sides.b.handshake(opts.depth);
    for (const text of opts.seedMoves) {
      const move = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
      pending.w.push(toCoordinate(move));
      pending.b.push(toCoordinate(move));
    }
    for (;;) {
      const verdict = refereeVerdict(chess);
      const turn = chess.turn();
      const mover = sides[turn];
      // Mate and stalemate are put to the side to move, which must claim
      // them; the draws that need no claim are adjudicated here.
      if (verdict && !verdict.needsClaim) {
        outcome = { ...verdict };
        break;
      }
      if (chess.history().length >= opts.maxPlies) {
        throw new Fault('runner', 'no result', `still playing after ${opts.maxPlies} plies`);
      }
      mover.send('force');
      for (const move of pending[turn]) mover.sendMove(move);
      pending[turn] = [];
      mover.send('go');
      const reply = await mover.expect(
        (line) => (MOVE_RE.test(line) || RESULT_RE.test(line) || ILLEGAL_RE.test(line) ? line : null),
        opts.moveTimeout * 1000, 'move');
      if (ILLEGAL_RE.test(reply)) {
        throw new Fault(mover.label, 'desynchronised board', `engine refused a legal move: "${reply}"`);
      }
      if (RESULT_RE.test(reply)) {
        if (mover.name !== 'murtlex' && !(verdict && verdict.needsClaim)) {
          // An opponent's resignation or draw claim ends the game without
          // being a fault of the engine under test.
          outcome = { result: RESULT_RE.exec(reply)[1], termination: `${mover.label} claimed ${reply.replaceAll('"', "'")}` };
          break;
        }
        checkClaim(mover, reply, verdict);
        outcome = { ...verdict, claim: reply };
        break;
      }
      const text = MOVE_RE.exec(reply)[1];
      if (verdict) {
        throw new Fault(mover.label, 'illegal move', `played ${text} although the game is over by ${verdict.termination}`);
      }
      let move;
      try {
        move = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text.length > 4 ? text[4] : undefined });
      } catch {
        throw new Fault(mover.label, 'illegal move', `${text} in ${chess.fen()}`);
      }
      const other = turn === 'w' ? 'b' : 'w';
      pending[other].push(toCoordinate(move));
      sides[other].checkNoRefusal();
    }
    // Tell both the result, as a GUI does, before they are sent away.
    for (const side of ['w', 'b']) sides[side].send(`result ${outcome.result} {${outcome.termination}}`);
    for (const side of ['w', 'b']) sides[side].checkNoRefusal();
    await sides.w.quit();
    await sides.b.quit();
    // A claimed result puts the engine's board into its log: it must be
    // the referee's board.
    const claimant = outcome.claim ? sides[chess.turn()] : null;
    if (claimant && claimant.name === 'murtlex') {
      const logged = lastLoggedDiagram(claimant.logText());
      const expected = refereeDiagram(chess);
      if (!logged || logged.join('/') !== expected.join('/')) {
        throw new Fault(claimant.label, 'desynchronised board',
          `board in log.txt ${logged ? logged.join('/') : '(none)'} differs from the referee's ${expected.join('/')}`);
      }
      outcome.boardChecked = true;
    }
  } catch (err) {
    if (!(err instanceof Fault)) throw err;
    const faultyWhite = err.who.includes('(white)');
    outcome = {
      result: err.who === 'runner' ? '*' : (faultyWhite ? '0-1' : '1-0'),
      termination: `${err.kind} by ${err.who}`,
      fault: err.message,
    };
  } finally {
    const stem = path.join(opts.out, `game-${String(round).padStart(3, '0')}`);
    sides.w.keepLog(`${stem}-white.log`);
    sides.b.keepLog(`${stem}-black.log`);
    sides.w.dispose();
    sides.b.dispose();
    fs.writeFileSync(`${stem}.transcript`, `${transcript.join('\n')}\n`);
  }
  chess.setHeader('Event', 'murtlex refereed match');
  chess.setHeader('Site', os.hostname());
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.'));
  chess.setHeader('Round', String(round));
  chess.setHeader('White', whiteName);
  chess.setHeader('Black', blackName);
  chess.setHeader('Result', outcome.result);
  chess.setHeader('Termination', outcome.termination);
  if (outcome.fault) chess.setComment(outcome.fault.replace(/[{}]/g, ''));
  return { ...outcome, plies: chess.history().length, pgn: chess.pgn() };
}

async function main() {
  const opts = parseArgs(process.argv);
  const pgnPath = path.join(opts.out, 'games.pgn');
  fs.writeFileSync(pgnPath, '');
  const tally = new Map();
  let faults = 0;
  for (let round = 1; round <= opts.games; round++) {
    const swap = round % 2 === 0;
    const white = swap ? opts.black : opts.white;
    const black = swap ? opts.white : opts.black;
    const game = await playGame(opts, round, white, black);
    fs.appendFileSync(pgnPath, `${game.pgn}\n\n`);
    const opponent = white === 'murtlex' ? black : white;
    const key = `vs ${opponent}: ${game.termination}`;
    tally.set(key, (tally.get(key) ?? 0) + 1);
    if (game.fault) faults++;
    console.log(`game ${round}: ${white} - ${black} ${game.result} (${game.termination}, ${game.plies} plies)` +
      (game.claim ? ` claim "${game.claim}"` : '') + (game.boardChecked ? ', final board agrees' : '') + (game.fault ? `\n  FAULT: ${game.fault}` : ''));
  }
  console.log(`\nterminations (murtlex's opponent):`);
  for (const [key, count] of [...tally.entries()].sort()) console.log(`  ${key}: ${count}`);
  console.log(`PGN, transcripts and engine logs: ${opts.out}`);
  console.log(`${opts.games - faults} passed, ${faults} failed`);
  process.exitCode = faults === 0 ? 0 : 1;
}

main().catch((err) => {
  console.error(`match: ${err.message}`);
  process.exitCode = 2;
});
