// The engine-driving parts the match runners share: an engine process
// spoken to line by line, the fault a runner charges to one side, and the
// referee's verdict on a position (chess.js keeps the rules).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const HANDSHAKE_TIMEOUT_MS = 15000;
export const QUIT_TIMEOUT_MS = 10000;
export const RESULT_RE = /^(1-0|0-1|1\/2-1\/2)\s*(\{.*\})?\s*$/;
export const MOVE_RE = /^move\s+(\S+)/;
export const ILLEGAL_RE = /^(Illegal move|Error \(illegal move\))/i;
export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// A fault ends the game and fails the run; `who` names the engine at fault.
export class Fault extends Error {
  constructor(who, kind, detail) {
    super(`${kind} by ${who}: ${detail}`);
    this.who = who;
    this.kind = kind;
  }
}

// One engine process spoken to line by line (xboard or UCI), in a
// directory of its own. `env` replaces the environment it inherits.
export class XboardEngine {
  constructor(name, label, command, args, transcript, { env } = {}) {
    this.name = name;           // "murtlex" or "fairymax"
    this.label = label;         // e.g. "murtlex (white)"
    this.transcript = transcript;
    this.lines = [];
    this.waiter = null;
    this.stderr = '';
    this.exited = null;         // { code, signal } once the process is gone
    this.features = {};
    this.cwd = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
    this.proc = spawn(command, args, { cwd: this.cwd, stdio: ['pipe', 'pipe', 'pipe'], ...(env ? { env } : {}) });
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
export function refereeVerdict(chess) {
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

export function toCoordinate(move) {
  return move.from + move.to + (move.promotion ?? '');
}

// The game as a request carries it: the start position, the moves since,
// both clocks (seconds; null without --tc) and the side to move.
export function coordinateHistory(chess) {
  return chess.history({ verbose: true }).map(toCoordinate);
}
