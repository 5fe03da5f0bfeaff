// A referee for one --cecp session: it keeps a model of the engine as the
// xboard protocol (version 2) defines it, fed with every line sent to the
// engine, and checks every line the engine writes against it.
//
// The engine reads its input when it likes (between searches, or in a
// search's stop check), so the model never guesses how far it has read: a
// model "branch" reads the next sent line only when an output cannot be
// explained otherwise. Outputs then come in the order the engine must
// produce them: a pong after everything sent before its ping, a move only
// while the engine thinks on its turn (legal in the position the model
// holds), "Illegal move" only for a move the rules refuse, a result only
// when the rules end the game, and only once.
//
// Where the protocol leaves a choice (a command a GUI never sends in that
// state, a lenient set-up position), the model keeps one branch per
// admissible behaviour; a branch dies when an output contradicts it. When
// the last branch dies the engine did something no admissible behaviour
// explains: a finding.
import { Chess } from 'chess.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// Lines up to this length must be one command; longer ones may also be
// refused whole (never split).
export const WHOLE_LINE_LENGTH = 1000;
// Branches kept at most; more means the model lost its grip, not a fault.
const MAX_BRANCHES = 64;

const RESULT_RE = /^(1-0|0-1|1\/2-1\/2)\s*(\{(.*)\})?\s*$/;
const THINKING_RE = /^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s*(.*)$/;
const MOVE_OUT_RE = /^move\s+(\S+)\s*$/;
const ILLEGAL_RE = /^Illegal move(?: \([^)]*\))?: ?(.*)$/;
const MOVE_FORM_RE = /^[a-h][1-8][a-h][1-8].?$/;

// Commands a search may be abandoned for (force, new, ...): the engine may
// also finish its move first and act on them after it.
const ABANDONS = new Set(['force', 'new', 'quit', 'result', 'undo', 'remove', 'setboard', 'edit', 'analyze']);
// Commands that must wait for the move when they arrive during one.
const WAITS_FOR_MOVE = new Set(['ping', 'usermove', 'go', 'playother', 'white', 'black']);
// Commands with no reply and no effect the referee follows.
const QUIET = new Set(['xboard', 'protover', 'accepted', 'rejected', 'random', 'easy', 'hard', 'computer', 'name',
  'rating', 'ics', 'draw', 'sd', 'st', 'level', 'time', 'otim', 'variant', 'memory', 'cores', 'egtpath', 'option']);

// --- Rules ---------------------------------------------------------------

const FILES = 'abcdefgh';
const squareName = (file, rank) => `${FILES[file]}${rank + 1}`;

// The move text names in this position: from, to and a promotion letter
// exactly when a pawn reaches the last rank (without one a queen when
// defaultQueen). Null when the rules refuse it.
export function findMove(chess, text, { defaultQueen = false } = {}) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec(text);
  if (!m) return null;
  const candidates = chess.moves({ verbose: true }).filter((mv) => mv.from === m[1] && mv.to === m[2]);
  if (candidates.length === 0) return null;
  if (candidates[0].promotion) {
    const letter = m[3] ?? (defaultQueen ? 'q' : null);
    return candidates.find((mv) => mv.promotion === letter) ?? null;
  }
  return m[3] ? null : candidates[0];
}

export const moveText = (mv) => mv.from + mv.to + (mv.promotion ?? '');

// The repetition keys of a position: python-chess's (the en passant square
// only when an en passant capture is legal, as chess.js prints a FEN) and
// chess.js's own (the square whenever an enemy pawn stands beside it).
function repetitionKeys(chess) {
  const cut = (fen) => fen.split(' ').slice(0, 4).join(' ');
  return [cut(chess.fen()), cut(chess.fen({ forceEnpassantSquare: true }))];
}

// The engine's own narrow rule: no other piece, one knight or bishop, or
// one bishop a side on squares of one colour.
function narrowInsufficient(chess) {
  const others = [];
  chess.board().forEach((rank, r) => rank.forEach((sq, f) => {
    if (sq && sq.type !== 'k') others.push({ ...sq, light: (r + f) % 2 === 0 });
  }));
  if (others.length === 0) return true;
  if (others.length === 1) return others[0].type === 'n' || others[0].type === 'b';
  return others.length === 2 && others.every((p) => p.type === 'b') && others[0].color !== others[1].color &&
    others[0].light === others[1].light;
}

// A game from a root position: every position since (as FEN, so a copy
// is cheap), with chess.js for the rules of the last one.
class Game {
  constructor(fen) {
    this.root = fen;
    this.moves = [];
    this.fens = [];
    this.keys = [];
    this.board = new Chess(fen, { skipValidation: true });
    this.record();
  }

  record() {
    this.fens.push(this.board.fen({ forceEnpassantSquare: true }));
    this.keys.push(repetitionKeys(this.board));
  }

  clone() {
    const copy = Object.create(Game.prototype);
    copy.root = this.root;
    copy.moves = [...this.moves];
    copy.fens = [...this.fens];
    copy.keys = [...this.keys];
    copy.board = null;
    return copy;
  }

  get chess() {
    this.board ??= new Chess(this.fens[this.fens.length - 1], { skipValidation: true });
    return this.board;
  }

  turn() { return this.chess.turn(); }
  fen() { return this.chess.fen(); }

  play(text) {
    const mv = findMove(this.chess, text, { defaultQueen: true });
    this.chess.move(mv);
    this.moves.push(moveText(mv));
    this.record();
  }

  undo() {
    this.moves.pop();
    this.fens.pop();
    this.keys.pop();
    this.board = null;
  }

  // The draws by rule that hold now: [kind, whether a claim is owed when a
  // move reaches it]. Where python-chess's and chess.js's rules differ a
  // claim is admissible, not owed.
  draws() {
    const c = this.chess;
    const [py, js] = this.keys[this.keys.length - 1];
    const pySeen = this.keys.filter((k) => k[0] === py).length;
    const jsSeen = this.keys.filter((k) => k[1] === js).length;
    const found = [];
    if (c.isInsufficientMaterial()) found.push(['material', narrowInsufficient(c)]);
    if (pySeen >= 3 || jsSeen >= 3) found.push(['repetition', pySeen >= 3 && jsSeen >= 3]);
    if (c.isDrawByFiftyMoves()) found.push(['fifty', true]);
    return found;
  }

  // The end the rules give the position: mate or stalemate (the game is
  // over), else the draws that may be claimed.
  verdict() {
    const c = this.chess;
    if (c.isCheckmate()) return { over: true, results: [c.turn() === 'w' ? '0-1' : '1-0'], kinds: ['mate'] };
    if (c.isStalemate()) return { over: true, results: ['1/2-1/2'], kinds: ['stalemate'] };
    const draws = this.draws();
    return { over: false, results: draws.length ? ['1/2-1/2'] : [], kinds: draws.map((d) => d[0]), draws };
  }
}

// --- Set-up positions ------------------------------------------------------

// How the engine must take a FEN: "accept" (with the position it then
// holds), "refuse", or "either" (both are admissible; fen when accepted).
export function classifyFen(text) {
  const refuse = { kind: 'refuse' };
  const fields = text.trim().split(/[ \t\v\f]+/);
  if (fields.length < 2 || fields[0] === '') return refuse;
  const board = [];
  const ranks = fields[0].split('/');
  if (ranks.length !== 8) return refuse;
  for (const rank of ranks) {
    const row = [];
    for (const ch of rank) {
      if (/[1-8]/.test(ch)) for (let i = 0; i < Number(ch); i++) row.push(null);
      else if (/[pnbrqkPNBRQK]/.test(ch)) row.push(ch);
      else return refuse;
    }
    if (row.length !== 8) return refuse;
    board.unshift(row); // board[0] is rank 1
  }
  const side = fields[1];
  if (side !== 'w' && side !== 'b') return refuse;
  let either = fields.length !== 6;
  const at = (file, rank) => board[rank][file];
  // 1. What cannot be played.
  const count = (pred) => board.flat().filter((p) => p && pred(p)).length;
  if (count((p) => p === 'K') !== 1 || count((p) => p === 'k') !== 1) return refuse;
  if (count((p) => p === p.toUpperCase()) > 16 || count((p) => p === p.toLowerCase()) > 16) return refuse;
  if (board[0].some((p) => p === 'P' || p === 'p') || board[7].some((p) => p === 'P' || p === 'p')) return refuse;
  // More pawns or officers than promotions allow: a matter of taste.
  for (const white of [true, false]) {
    const pawns = count((p) => p === (white ? 'P' : 'p'));
    const extra = ['N', 'B', 'R', 'Q'].reduce((sum, k) => {
      const n = count((p) => p === (white ? k : k.toLowerCase()));
      return sum + Math.max(0, n - (k === 'Q' ? 1 : 2));
    }, 0);
    if (pawns > 8 || pawns + extra > 8) either = true;
  }
  // 2. Castling: a right stays when its king and rook are at home.
  const rights = new Set();
  const castling = fields[2] ?? '-';
  if (castling !== '-') {
    for (const ch of castling) {
      const white = ch === ch.toUpperCase();
      const rank = white ? 0 : 7;
      const king = white ? 'K' : 'k';
      const rook = white ? 'R' : 'r';
      let file;
      if ('Kk'.includes(ch)) file = 7;
      else if ('Qq'.includes(ch)) file = 0;
      else if ('AHah'.includes(ch)) file = 'Aa'.includes(ch) ? 0 : 7;
      else {
        either = true; // an inner rook's file, or no castling letter at all
        continue;
      }
      if (at(4, rank) === king && at(file, rank) === rook) rights.add(file === 7 ? (white ? 'K' : 'k') : (white ? 'Q' : 'q'));
    }
  }
  // 3. En passant: kept when a pawn of the side that just moved stands in
  //    front of the square with both squares behind it empty.
  let ep = '-';
  const epText = fields[3] ?? '-';
  if (epText !== '-') {
    const m = /^([a-h])([1-8])$/.exec(epText);
    if (!m) either = true;
    else {
      const file = FILES.indexOf(m[1]);
      const rank = Number(m[2]) - 1;
      const forward = side === 'w' ? -1 : 1; // from the square towards the pawn
      const pawn = side === 'w' ? 'p' : 'P';
      if (rank === (side === 'w' ? 5 : 2) && at(file, rank) === null && at(file, rank - forward) === null &&
          at(file, rank + forward) === pawn) {
        ep = epText;
      }
    }
  }
  // 4. Counters: any number is clamped somewhere sane; only whether the
  //    fifty-move count has run out matters to the referee.
  let halfmove = 0;
  let fullmove = 1;
  for (const [index, name] of [[4, 'half'], [5, 'full']]) {
    const value = fields[index];
    if (value === undefined) continue;
    if (!/^\d+$/.test(value)) {
      either = true;
      continue;
    }
    const n = Number(value);
    if (name === 'half') halfmove = Math.min(n, 100);
    else fullmove = Math.max(1, Math.min(n, 9999));
  }
  const placement = [...board].reverse().map((row) => {
    let out = '';
    let empty = 0;
    for (const p of row) {
      if (!p) { empty++; continue; }
      if (empty) out += empty;
      empty = 0;
      out += p;
    }
    return out + (empty ? empty : '');
  }).join('/');
  const order = ['K', 'Q', 'k', 'q'].filter((r) => rights.has(r)).join('') || '-';
  const fen = `${placement} ${side} ${order} ${ep} ${halfmove} ${fullmove}`;
  // 5. The side not to move may not stand in check.
  const probe = new Chess(`${placement} ${side === 'w' ? 'b' : 'w'} - - 0 1`, { skipValidation: true });
  if (probe.isCheck()) return refuse;
  return { kind: either ? 'either' : 'accept', fen };
}

// --- The engine model --------------------------------------------------------

// An output the engine owes: matched in order; optional ones may be absent.
// kinds: pong (text), illegal (move text), error, refusal, result (allowed
// results), stat01, hint.
const token = (kind, extra = {}) => ({ kind, optional: false, ...extra });
const optional = (kind, extra = {}) => ({ kind, optional: true, ...extra });

// The branch owes the result line of the verdict; the game ends with it.
function owesResult(b, verdict) {
  b.pending.push(token('result', { results: verdict.results, kinds: verdict.kinds }));
  b.over = true;
  return b;
}

class Branch {
  constructor() {
    this.game = new Game(START_FEN); // null: no position (after a refused one)
    this.force = false;
    this.engineSide = 'b';
    this.analysing = false;
    this.post = false;
    // The game's end (a result announced or received) stands at this many
    // moves; taking back past it goes on with the game. Null: no end.
    this.overAt = null;
    this.endedByCommand = false; // by "result", not by a rule
    this.editing = null; // { squares (64, a1 first, or null: unknown), white, side }
    this.thinking = null; // { deferred: [lines], moveNow }
    this.pending = [];
    this.next = 0; // index of the next sent line to read
    this.quit = false;
    this.note = ''; // what admissible behaviour this branch follows
  }

  get over() {
    return this.overAt !== null;
  }

  set over(ended) {
    this.overAt = ended ? (this.game ? this.game.moves.length : 0) : null;
    this.endedByCommand = false;
  }

  clone() {
    const b = Object.assign(new Branch(), this);
    b.game = this.game && this.game.clone();
    b.editing = this.editing && { ...this.editing, squares: this.editing.squares && [...this.editing.squares] };
    b.thinking = this.thinking && { ...this.thinking, deferred: [...this.thinking.deferred] };
    b.pending = this.pending.map((t) => ({ ...t }));
    return b;
  }

  key() {
    return JSON.stringify([this.game && [this.game.root, this.game.moves], this.force, this.engineSide, this.analysing,
      this.post, this.overAt, this.endedByCommand, this.editing, this.thinking, this.pending, this.next, this.quit]);
  }

  describe() {
    const where = this.game ? this.game.fen() : 'no position';
    const mode = this.editing ? 'editing' : this.thinking ? 'thinking' : this.analysing ? 'analysing' : this.force ? 'force' : `playing ${this.engineSide}`;
    const owed = this.pending.map((t) => `${t.optional ? '[' : ''}${t.kind}${t.text !== undefined ? ` ${String(t.text).slice(0, 40)}` : ''}${t.results ? ` ${t.results.join('|')}` : ''}${t.optional ? ']' : ''}`).join(', ');
    return `${mode}${this.over ? ', game over' : ''}, ${where}, read ${this.next} lines${owed ? `, owes ${owed}` : ''}${this.note ? ` (${this.note})` : ''}`;
  }

  // Whether the engine is to think now on its own: its side to move in a
  // game going on, neither forced nor analysing.
  onMove() {
    return this.game && !this.force && !this.analysing && !this.over && !this.editing && this.game.turn() === this.engineSide;
  }
}

// What a raw line means to an engine that reads whole lines: [text]
// alternatives (null: the line is refused or ignored). A line with a NUL
// byte is refused whole; vertical tab and form feed are blanks.
function lineReadings(raw) {
  if (raw.includes('\0')) return [null]; // refused whole
  const readings = [];
  let text = raw;
  if (raw.length > WHOLE_LINE_LENGTH) readings.push(null);
  text = text.replace(/[ \t\r\n\v\f]+$/, '');
  if (/^[ \t\v\f]/.test(text)) {
    if (!readings.includes(null)) readings.push(null);
    text = text.replace(/^[ \t\v\f]+/, '');
  }
  readings.push(text);
  return readings;
}

function splitCommand(text) {
  const m = /^([^ \t\v\f]*)[ \t\v\f]*(.*)$/s.exec(text);
  return { word: m[1], argument: m[2] };
}

// Moves that mate at once.
function matingMoves(chess) {
  return chess.moves({ verbose: true }).filter((mv) => {
    chess.move(mv);
    const mate = chess.isCheckmate();
    chess.undo();
    return mate;
  });
}

// What a search that saw mates does wrong with move mv, or null: a search
// of two plies sees a mate in one, one of three plies sees the reply that
// mates.
function mateFault(chess, mv, depth) {
  const board = new Chess(chess.fen(), { skipValidation: true });
  const mates = depth >= 2 ? matingMoves(board) : [];
  if (mates.length > 0 && !mates.some((m) => moveText(m) === moveText(mv))) {
    return `${moveText(mv)} after a search of depth ${depth} misses the mate in one ${moveText(mates[0])} in ${board.fen()}`;
  }
  if (depth < 3 || mates.length > 0) return null;
  const allowsMate = (m) => {
    board.move(m);
    const replies = matingMoves(board);
    board.undo();
    return replies.length > 0;
  };
  if (!allowsMate(mv)) return null;
  const safe = board.moves({ verbose: true }).find((m) => !allowsMate(m));
  return safe ? `${moveText(mv)} after a search of depth ${depth} allows a mate in one (${moveText(safe)} does not) in ${board.fen()}` : null;
}

export class Referee {
  // checkMates: a move must take a mate in one that a search of two plies
  // saw, and must not allow one that a search of three plies saw.
  constructor({ checkMates = true } = {}) {
    this.checkMates = checkMates;
    this.rejections = []; // why branches died on the last line
    this.sent = [];
    this.branches = [new Branch()];
    this.banner = true; // lines before the first reply are the banner
    this.moves = 0; // engine moves checked
    this.searches = 0; // searches the model started, to tell them apart
    this.finding = null;
    this.lost = null; // the model gave up (too many branches): not a fault
  }

  // A line sent to the engine (without its newline).
  send(line) {
    this.sent.push(line);
  }

  // --- Reading one line into a branch; returns the branches that follow. ---

  read(b, raw) {
    const out = [];
    for (const text of lineReadings(raw)) {
      const c = b.clone();
      if (text === null) {
        c.pending.push(optional('error'));
        out.push(c);
        continue;
      }
      out.push(...this.act(c, text));
    }
    return out;
  }

  act(b, text) {
    if (b.editing) return this.editLine(b, text);
    const { word, argument } = splitCommand(text);
    if (word === '') return [b];
    const isMove = word === 'usermove' || (MOVE_FORM_RE.test(text) && !ABANDONS.has(word));
    if (b.thinking) {
      if (word === '?') {
        b.thinking.moveNow = true;
        return [b];
      }
      if (ABANDONS.has(word)) return this.abandon(b, text, word);
      if (isMove || WAITS_FOR_MOVE.has(word) || b.thinking.deferred.length > 0) {
        b.thinking.deferred.push(text);
        return [b];
      }
      // Handled at once; the search goes on.
    }
    if (isMove) return this.userMove(b, word === 'usermove' ? argument : text);
    return this.command(b, word, argument);
  }

  // The running search is dropped for this line; then what waited, then
  // the line.
  abandon(b, text, word) {
    const deferred = b.thinking.deferred;
    b.thinking = null;
    let branches = [b];
    for (const line of [...deferred, text]) branches = branches.flatMap((x) => this.act(x, line));
    // A GUI sends these only in force mode; an engine still on move may
    // think again or wait.
    if (['undo', 'remove', 'setboard', 'edit'].includes(word)) {
      branches = branches.flatMap((x) => {
        if (!x.onMove() || x.thinking) return [x];
        const t = x.clone();
        t.note = `thinks again after ${word}`;
        return [x, ...this.think(t)];
      });
    }
    return branches;
  }

  command(b, word, argument) {
    switch (word) {
      case 'ping':
        b.pending.push(token('pong', { text: argument }));
        return [b];
      case 'new':
        b.game = new Game(START_FEN);
        b.force = false;
        b.engineSide = 'b';
        b.over = false;
        return [b];
      case 'force':
        b.force = true;
        return [b];
      case 'go':
        if (!b.game) {
          b.pending.push(token('error'));
          return [b];
        }
        b.force = false;
        b.analysing = false;
        b.engineSide = b.game.turn();
        return this.startMove(b);
      case 'playother': {
        if (!b.game) {
          // Without a position, the sides may still be taken for the next.
          const sides = ['w', 'b'].map((side) => {
            const c = b.clone();
            c.force = false;
            c.engineSide = side;
            return c;
          });
          b.pending.push(optional('error'));
          return [b, ...sides];
        }
        b.force = false;
        b.engineSide = b.game.turn() === 'w' ? 'b' : 'w';
        if (!b.analysing) return [b];
        const ended = b.clone();
        ended.analysing = false;
        return [b, ended];
      }
      case 'white':
      case 'black': {
        // Obsolete; an engine may or may not change sides.
        const other = b.clone();
        other.engineSide = word === 'white' ? 'b' : 'w';
        return [b, other];
      }
      case 'undo':
      case 'remove':
        return this.takeBack(b, word === 'undo' ? 1 : 2);
      case 'setboard':
        return this.setPosition(b, argument, 'setboard');
      case 'edit':
        b.editing = { squares: b.game ? this.squaresOf(b.game) : null, white: true, side: b.game ? b.game.turn() : null };
        return [b];
      case 'result':
        if (!b.over) {
          b.over = true;
          b.endedByCommand = true;
        }
        return [b];
      case 'analyze':
        b.analysing = true;
        return [b];
      case 'exit': {
        if (!b.analysing) return [b];
        b.analysing = false;
        // Some engines leave analysis in force mode.
        const forced = b.clone();
        forced.force = true;
        return [b, forced];
      }
      case '.':
        b.pending.push(optional('stat01'));
        return [b];
      case 'hint':
        b.pending.push(optional('hint'));
        return [b];
      case '?':
      case 'bk':
      case 'post':
      case 'nopost':
        if (word === 'post') b.post = true;
        if (word === 'nopost') b.post = false;
        return [b];
      case 'quit':
        b.quit = true;
        return [b];
      default:
        // Known commands with bad arguments may be refused with an Error.
        b.pending.push(optional('error'));
        if (!QUIET.has(word)) b.pending[b.pending.length - 1].unknown = word;
        return [b];
    }
  }

  squaresOf(game) {
    const squares = Array(64).fill(null);
    game.chess.board().forEach((rank, r) => rank.forEach((sq, f) => {
      if (sq) squares[(7 - r) * 8 + f] = sq.color === 'w' ? sq.type.toUpperCase() : sq.type;
    }));
    return squares;
  }

  editLine(b, text) {
    const e = b.editing;
    if (text === '.') {
      b.editing = null;
      if (!e.squares) {
        this.lost = this.lost ?? 'edit mode left with a board the referee does not know';
        return [];
      }
      const placement = [];
      for (let rank = 7; rank >= 0; rank--) {
        let row = '';
        let empty = 0;
        for (let file = 0; file < 8; file++) {
          const p = e.squares[rank * 8 + file];
          if (!p) { empty++; continue; }
          if (empty) row += empty;
          empty = 0;
          row += p;
        }
        placement.push(row + (empty ? empty : ''));
      }
      const sides = e.side ? [e.side] : ['w', 'b'];
      return sides.flatMap((side) => {
        const c = b.clone();
        // Castling where king and rook stand at home; classifyFen drops the rest.
        return this.setPosition(c, `${placement.join('/')} ${side} KQkq - 0 1`, 'edit');
      });
    }
    if (text === '#') e.squares = Array(64).fill(null);
    else if (text === 'c') e.white = !e.white;
    else if (/^[PNBRQKXpnbrqkx][a-h][1-8]$/.test(text)) {
      if (!e.squares) return [b];
      const square = (Number(text[2]) - 1) * 8 + FILES.indexOf(text[1]);
      const kind = text[0].toUpperCase();
      e.squares[square] = kind === 'X' ? null : e.white ? kind : kind.toLowerCase();
    } else {
      b.pending.push(optional('error'));
    }
    return [b];
  }

  setPosition(b, fenText, how) {
    const verdict = classifyFen(fenText);
    const accepted = () => {
      const c = b.clone();
      c.game = new Game(verdict.fen);
      c.over = false;
      c.note = verdict.kind === 'either' ? `${how} accepted` : '';
      return c;
    };
    const refused = () => {
      const c = b.clone();
      c.game = null;
      c.over = false;
      c.pending.push(token('refusal'));
      c.note = verdict.kind === 'either' ? `${how} refused` : '';
      return c;
    };
    if (verdict.kind === 'accept') return [accepted()];
    if (verdict.kind === 'refuse') return [refused()];
    return [accepted(), refused()];
  }

  takeBack(b, plies) {
    if (!b.game || b.game.moves.length < plies) {
      b.pending.push(optional('error'));
      return [b];
    }
    for (let i = 0; i < plies; i++) b.game.undo();
    // Moves made after the end are taken back into the finished game; one
    // ended by "result" alone may also go on.
    if (b.overAt !== null && b.game.moves.length < b.overAt) b.over = false;
    if (!b.over || !b.endedByCommand) return [b];
    const reopened = b.clone();
    reopened.over = false;
    return [b, reopened];
  }

  userMove(b, text) {
    const readings = [text];
    // An upper-case promotion letter may be read as the lower-case one.
    if (/^[a-h][1-8][a-h][1-8][QRBN]$/.test(text)) readings.push(text.slice(0, 4) + text[4].toLowerCase());
    return readings.flatMap((reading, index) => {
      const c = index === 0 ? b : b.clone();
      if (index === 0 && readings.length > 1) c.note = 'upper-case promotion refused';
      if (!c.game || !findMove(c.game.chess, reading, { defaultQueen: true })) {
        if (index > 0) return [];
        c.pending.push(token('illegal', { text }));
        return [c];
      }
      const draws = c.game.verdict();
      c.game.play(reading);
      return this.afterMove(c, draws).flatMap((x) => (x.onMove() ? this.think(x) : [x]));
    });
  }

  // After a move: the result the rules now give. A mate, a stalemate or a
  // draw reached by this move must be announced (once per game); a draw
  // that held before may be.
  afterMove(b, before) {
    if (b.over) return [b];
    const now = b.game.verdict();
    if (now.over) return [owesResult(b, now)];
    if (now.kinds.length === 0) return [b];
    const held = new Set(before.kinds);
    const required = now.draws.some(([kind, strict]) => strict && !held.has(kind));
    const claimed = owesResult(b.clone(), now);
    if (required) return [claimed];
    b.note = 'draw not claimed';
    return [b, claimed];
  }

  // "go" or the engine's turn: a move, or the result of a finished game.
  startMove(b) {
    if (b.over) return [b];
    const now = b.game.verdict();
    if (now.over) return [owesResult(b, now)];
    const claimed = now.kinds.length > 0 ? owesResult(b.clone(), now) : null;
    return claimed ? [...this.think(b), claimed] : this.think(b);
  }

  think(b) {
    b.thinking = { id: ++this.searches, deferred: [], moveNow: false };
    return [b];
  }

  // The engine's move: legal where the branch thinks; then what waited.
  engineMove(b, text) {
    const mv = findMove(b.game.chess, text);
    if (!mv) return [];
    if (this.checkMates) {
      const fault = mateFault(b.game.chess, mv, b.thinking.depth ?? 0);
      if (fault) {
        this.rejections.push(fault);
        return [];
      }
    }
    const deferred = b.thinking.deferred;
    b.thinking = null;
    const before = b.game.verdict();
    b.game.play(text);
    let branches = this.afterMove(b, before);
    for (const line of deferred) branches = branches.flatMap((x) => this.act(x, line));
    return branches;
  }

  // --- Explaining one output line -------------------------------------------

  // Whether a line may come at any time: blank lines, features, comments,
  // the text of "bk", telluser messages.
  static isFree(line) {
    return line.trim() === '' || /^(feature |#|telluser |[ \t])/.test(line);
  }

  // A thinking line fits a branch that searches: the line replays from the
  // position searched.
  thinkingFits(b, line) {
    const m = THINKING_RE.exec(line);
    if (!m || !b.game || !(b.analysing || (b.thinking && b.post)) || b.pending.some((t) => !t.optional)) return false;
    const board = new Chess(b.game.fen(), { skipValidation: true });
    for (const text of m[5].trim().split(/\s+/).filter(Boolean)) {
      const mv = findMove(board, text);
      if (!mv) return false;
      board.move(mv);
    }
    // The depth the move will come from, for the mate checks.
    if (b.thinking) b.thinking.depth = Math.max(b.thinking.depth ?? 0, Number(m[1]));
    return true;
  }

  // The branches (b changed in place or copies) after b writes line.
  // sameSearch: b reads on within a search that already explained a move
  // line, so only an abandoned search can explain it again, or the same
  // search once a "?" read meanwhile has reached it: the "?" is then spent
  // on this search, not on the one a queued "go" starts after it.
  explain(b, line, sameSearch = null) {
    // 1. What the branch owes comes first, in order.
    while (b.pending.length > 0) {
      const head = b.pending[0];
      if (this.matches(head, line)) {
        // An optional reply that fits may also be missing, the line being
        // the next one's.
        const skipped = head.optional ? b.clone() : null;
        b.pending.shift();
        if (head.kind === 'result') b.over = true;
        if (!skipped) return [b];
        skipped.pending.shift();
        return [b, ...this.explain(skipped, line, sameSearch)];
      }
      if (!head.optional) return [];
      b.pending.shift();
    }
    // 2. A move while it thinks; a thinking line while it searches.
    const results = [];
    const move = MOVE_OUT_RE.exec(line);
    if (move && b.thinking && (!sameSearch || b.thinking.id !== sameSearch.id)) {
      results.push(...this.engineMove(b.clone(), move[1]));
      if (b.thinking.moveNow) return results;
      sameSearch = { id: b.thinking.id, moveNow: b.thinking.moveNow };
    } else if (THINKING_RE.test(line) && this.thinkingFits(b, line)) {
      return [b];
    }
    // 3. Else (and for a move: also, in case a line read meanwhile
    //    abandoned the search) the line may come from a line not read yet;
    //    after "?" the move is the next output.
    if (b.quit || b.next >= this.sent.length || (b.thinking && b.thinking.moveNow)) return results;
    const raw = this.sent[b.next++];
    for (const next of this.read(b, raw)) {
      const same = sameSearch && next.thinking && next.thinking.id === sameSearch.id &&
        next.thinking.moveNow === sameSearch.moveNow ? sameSearch : null;
      results.push(...this.explain(next, line, same));
      if (results.length > MAX_BRANCHES) break;
    }
    return results;
  }

  matches(head, line) {
    switch (head.kind) {
      case 'pong': {
        const m = /^pong (.*)$/s.exec(line);
        if (!m) return false;
        // A numeric id comes back as sent; a long junk one may be cut.
        return /^\d+$/.test(head.text.trim()) ? m[1].trim() === head.text.trim() : head.text.startsWith(m[1].trimEnd());
      }
      case 'illegal': {
        const m = ILLEGAL_RE.exec(line);
        return Boolean(m) && (head.text.trim().startsWith(m[1].trim()) || m[1].trim() === '');
      }
      case 'error':
        return /^Error/.test(line) || (head.optional && ILLEGAL_RE.test(line) && head.unknown !== undefined && MOVE_FORM_RE.test(head.unknown));
      case 'refusal':
        return /^tellusererror /.test(line);
      case 'stat01':
        return /^stat01: /.test(line);
      case 'hint':
        return /^Hint: /.test(line);
      case 'result': {
        const m = RESULT_RE.exec(line);
        if (!m || !head.results.includes(m[1])) return false;
        const comment = (m[3] ?? '').toLowerCase();
        const said = comment.includes('stalemate') ? 'stalemate' : comment.includes('material') ? 'material'
          : comment.includes('repetition') ? 'repetition' : /50|fifty/.test(comment) ? 'fifty'
            : comment.includes('mate') ? 'mate' : null;
        return said === null || head.kinds.includes(said);
      }
      default:
        return false;
    }
  }

  // Checks one line the engine wrote; returns the finding, or null.
  observe(line) {
    if (this.finding || this.lost) return this.finding;
    if (this.banner && !/^(pong |move |feature |Illegal move|Error|tellusererror|stat01|Hint|1-0|0-1|1\/2-1\/2)/.test(line) &&
        !THINKING_RE.test(line)) {
      return null;
    }
    this.banner = false;
    if (Referee.isFree(line)) return null;
    const before = this.branches;
    this.rejections = [];
    const after = new Map();
    for (const b of before) {
      for (const x of this.explain(b.clone(), line)) after.set(x.key(), x);
    }
    if (MOVE_OUT_RE.test(line) && after.size > 0) this.moves++;
    if (after.size === 0) {
      this.finding = { line, expected: [...new Set(this.rejections), ...before.slice(0, 4).map((b) => b.describe())] };
      return this.finding;
    }
    if (after.size > MAX_BRANCHES) {
      this.lost = `more than ${MAX_BRANCHES} admissible histories`;
      return null;
    }
    this.branches = [...after.values()];
    return null;
  }

  // The engine exited (code, signal); returns the finding, or null. At the
  // end of input (no quit) an engine may still finish a move it thinks on.
  exited(code, signal, endOfInput) {
    if (this.finding || this.lost) return this.finding;
    if (signal) {
      this.finding = { line: `(killed by ${signal})`, expected: ['no crash'] };
      return this.finding;
    }
    // Everything sent is read, up to a quit, and nothing owed is missing.
    const done = (b) => {
      const frontier = [b];
      let explored = 0;
      while (frontier.length > 0 && explored++ < 64 * MAX_BRANCHES) {
        const s = frontier.pop();
        if (s.quit || s.next >= this.sent.length) {
          if ((s.quit || endOfInput) && s.pending.every((t) => t.optional)) return true;
          continue;
        }
        frontier.push(...this.read(s, this.sent[s.next++]));
      }
      return false;
    };
    if (!this.branches.some((b) => done(b.clone()))) {
      this.finding = {
        line: `(exit status ${code})`,
        expected: this.branches.slice(0, 4).map((b) => `${b.describe()}; exit only after quit or the end of input, owing nothing`),
      };
      return this.finding;
    }
    if (code !== 0 && !(endOfInput && code === 1)) {
      this.finding = { line: `(exit status ${code})`, expected: ['status 0 after quit (1 allowed at the end of input)'] };
    }
    return this.finding;
  }

  // The model the generator works from: the first branch with every sent
  // line read (a search still running stays so).
  projected() {
    let states = [this.branches[0].clone()];
    while (states[0].next < this.sent.length && !states[0].quit) {
      const s = states[0];
      const next = this.read(s, this.sent[s.next]);
      if (next.length === 0) break;
      next[0].next = s.next + 1;
      states = [next[0]];
    }
    return states[0];
  }
}
