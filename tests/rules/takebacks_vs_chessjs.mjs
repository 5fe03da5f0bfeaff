// Random games with random takebacks, played through the CECP mode's game
// (murtlex-tool game) and checked after every command against chess.js, an
// independent rules library: the moves the game accepts (under-promotions
// included), the placement, side to move, castling rights, the fifty-move
// count, the move number, and the result. The games castle, take en passant
// and promote more often than random play would, undo and remove those
// moves, and set positions up in the forms GUIs send (Shredder-FEN castling
// letters, rights and en passant squares the position cannot use, odd
// counters), some of them unplayable, after which no move is taken.
//
// usage: node takebacks_vs_chessjs.mjs MURTLEX_TOOL CHESS_JS_DIR [--games N]
//        [--seed S] [--plies P]
// Prints one line per failed command with the commands of its game, then
// the totals; exit status 1 on any failure.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, modulesDir, ...options] = process.argv.slice(2);
if (!tool || !modulesDir) {
  console.error('usage: node takebacks_vs_chessjs.mjs MURTLEX_TOOL CHESS_JS_DIR [--games N] [--seed S] [--plies P]');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(modulesDir), 'noop.js'));
const { Chess } = require('chess.js');

function option(name, fallback) {
  const i = options.indexOf(name);
  return i >= 0 ? Number(options[i + 1]) : fallback;
}
const games = option('--games', 20);
const seed = option('--seed', 1);
const maxPlies = option('--plies', 160);

// A small seeded generator (mulberry32), so a failure can be replayed.
let state = seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

// Where games start: the opening, and positions where castling, en passant
// and promotions are near.
const STARTS = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1',
  'rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8',
  'n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
  'r3k2r/1ppp1pp1/8/3Pp3/8/8/1PP2PP1/R3K2R w KQkq e6 0 12',
  '4k3/1P4p1/8/2pP4/8/8/5p2/R3K2R w KQ c6 0 30',
  '8/8/8/K2pP2r/8/8/8/7k w - d6 0 40',
];

// FENs no game can be played from.
const UNPLAYABLE = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1', // no white king
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1', // two kings
  'rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1', // 17 white pieces
  '4k3/8/8/8/8/8/8/3PK3 w - - 0 1', // pawn on the first rank
  '4k3/4R3/8/8/8/8/8/4K3 w - - 0 1', // the side not to move in check
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', // bad side
  'rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', // bad placement
  'nonsense',
];

// The library's legal moves as {from, to, promotion, flags}, flags in the
// letters of its verbose moves. Its verbose list builds a move object with
// two FENs per move, a thousand times slower than the list it is made from,
// which is read here (the version is pinned by tests/referee/package-lock.json).
const FLAG_LETTERS = [
  [2, 'c'],
  [4, 'b'],
  [8, 'e'],
  [16, 'p'],
  [32, 'k'],
  [64, 'q'],
];
const squareName = (square) => 'abcdefgh'[square & 7] + '87654321'[square >> 4];
function legalMoves(chess) {
  if (typeof chess._moves !== 'function') throw new Error('chess.js has no _moves(): check its pinned version');
  return chess._moves({ legal: true }).map((m) => ({
    from: squareName(m.from),
    to: squareName(m.to),
    promotion: m.promotion,
    color: m.color,
    piece: m.piece,
    flags: FLAG_LETTERS.filter(([bit]) => m.flags & bit)
      .map(([, letter]) => letter)
      .join(''),
  }));
}

// The texts the game takes for a move: a castling also as the king taking
// its own rook (e1h1 for e1g1), as some GUIs send it.
function moveTexts(m) {
  const text = m.from + m.to + (m.promotion || '');
  if (m.flags.includes('k')) return [text, m.from + 'h' + m.from[1]];
  if (m.flags.includes('q')) return [text, m.from + 'a' + m.from[1]];
  return [text];
}

// How often castling, en passant and promotions were made and taken back.
const made = { castling: 0, enPassant: 0, promotion: 0, underPromotion: 0 };
const undone = { castling: 0, enPassant: 0, promotion: 0, underPromotion: 0 };
function count(tally, move) {
  if (/[kq]/.test(move.flags)) tally.castling++;
  if (move.flags.includes('e')) tally.enPassant++;
  if (move.promotion) tally.promotion++;
  if (move.promotion && move.promotion !== 'q') tally.underPromotion++;
}
const tallyText = (t) => `${t.castling} castlings, ${t.enPassant} en passant, ${t.promotion} promotions (${t.underPromotion} under)`;

const RESULT = {
  whiteMates: '1-0 {White mates}',
  blackMates: '0-1 {Black mates}',
  stalemate: '1/2-1/2 {Stalemate}',
  repetition: '1/2-1/2 {Draw by repetition}',
  fifty: '1/2-1/2 {50 move rule}',
  material: '1/2-1/2 {Insufficient material}',
};
const MAX_HALFMOVE_CLOCK = 150;
const MAX_FULLMOVE = 1000000;

// The game as the rules library sees it: the position (null when a set-up
// position was refused) and, for each position since the set-up, its
// repetition key.
class model {
  constructor() {
    this.start(new Chess());
  }

  start(chess) {
    this.chess = chess;
    this.changed();
    this.keys = chess ? [this.key()] : [];
    this.played = [];
  }

  changed() {
    this.legal = null;
  }

  moves() {
    if (!this.chess) return [];
    if (!this.legal) this.legal = legalMoves(this.chess);
    return this.legal;
  }

  // Placement, side, castling, and the en passant square only when a
  // legal capture can take it.
  key() {
    const fields = this.chess.fen().split(' ');
    const ep = this.moves().find((m) => m.flags.includes('e'));
    return `${fields.slice(0, 3).join(' ')} ${ep ? ep.to : '-'}`;
  }

  play(move) {
    this.chess.move({ from: move.from, to: move.to, promotion: move.promotion });
    this.changed();
    this.keys.push(this.key());
    this.played.push(move);
    count(made, move);
  }

  undo(plies) {
    if (!this.chess || this.keys.length - 1 < plies) return false;
    for (let i = 0; i < plies; i++) {
      this.chess.undo();
      this.keys.pop();
      count(undone, this.played.pop());
    }
    this.changed();
    return true;
  }

  // The engine's insufficient material: bare kings, one minor piece, or
  // one bishop each on squares of one colour.
  insufficient() {
    const others = [];
    this.chess.board().forEach((rank, r) =>
      rank.forEach((piece, f) => {
        if (piece && piece.type !== 'k') others.push({ ...piece, light: (r + f) % 2 === 1 });
      }),
    );
    if (others.length === 0) return true;
    if (others.length === 1) return others[0].type === 'n' || others[0].type === 'b';
    return (
      others.length === 2 &&
      others.every((p) => p.type === 'b') &&
      others[0].color !== others[1].color &&
      others[0].light === others[1].light
    );
  }

  result() {
    const chess = this.chess;
    if (!chess) return '-';
    if (this.moves().length === 0) {
      if (!chess.inCheck()) return RESULT.stalemate;
      return chess.turn() === 'w' ? RESULT.blackMates : RESULT.whiteMates;
    }
    // Draws are reached by a move: none in the set-up position itself.
    const plies = this.keys.length - 1;
    if (plies === 0) return '-';
    if (this.insufficient()) return RESULT.material;
    const halfmove = Number(chess.fen().split(' ')[4]);
    const current = this.keys[plies];
    const since = Math.max(0, plies - halfmove);
    const seen = this.keys.slice(since).filter((k) => k === current).length;
    if (seen >= 3) return RESULT.repetition;
    if (halfmove >= 100) return RESULT.fifty;
    return '-';
  }

  line(reply) {
    if (!this.chess) return `${reply} | none | - | `;
    const fields = this.chess.fen().split(' ');
    const moves = this.moves().flatMap(moveTexts).sort();
    return `${reply} | ${[fields[0], fields[1], fields[2], fields[4], fields[5]].join(' ')} | ${this.result()} | ${moves.join(' ')}`;
  }
}

// The FEN of the position now in a form a GUI might send, and the FEN the
// rules library reads for the same position.
function setUpForms(game, lastMove) {
  const fields = game.chess.fen().split(' ');
  const canonical = [...fields];
  const sent = [...fields];
  // An en passant square after any double step, capture or not.
  if (lastMove && lastMove.flags.includes('b') && chance(0.7)) {
    sent[3] = lastMove.from[0] + (lastMove.color === 'w' ? '3' : '6');
  }
  // Shredder-FEN castling letters.
  if (sent[2] !== '-' && chance(0.4)) {
    sent[2] = sent[2].replace('K', 'H').replace('Q', 'A').replace('k', 'h').replace('q', 'a');
  }
  // Rights whose king or rook is not at home, which are dropped.
  if (chance(0.3)) {
    const at = (square) => game.chess.get(square);
    const home = {
      K: ['e1', 'h1', 'w'],
      Q: ['e1', 'a1', 'w'],
      k: ['e8', 'h8', 'b'],
      q: ['e8', 'a8', 'b'],
    };
    let extra = '';
    for (const [letter, [king, rook, color]] of Object.entries(home)) {
      const k = at(king);
      const r = at(rook);
      const both = k && k.type === 'k' && k.color === color && r && r.type === 'r' && r.color === color;
      if (!both && chance(0.5)) extra += letter;
    }
    if (extra) sent[2] = (sent[2] === '-' ? '' : sent[2]) + extra;
  }
  // An en passant square on a rank no double step leaves.
  if (sent[3] === '-' && chance(0.1)) sent[3] = pick('abcdefgh') + (fields[1] === 'w' ? '3' : '6');
  // Counters out of range or no numbers: clamped, or their defaults.
  if (chance(0.3)) {
    const [halfmove, fullmove, readHalf, readFull] = pick([
      ['0', '0', 0, 1],
      ['-7', '-1', 0, 1],
      ['x', 'y', 0, 1],
      ['99999999999', '99999999999', MAX_HALFMOVE_CLOCK, MAX_FULLMOVE],
      [String(fields[4]), '4294967297', Number(fields[4]), MAX_FULLMOVE],
    ]);
    sent[4] = halfmove;
    sent[5] = fullmove;
    canonical[4] = String(readHalf);
    canonical[5] = String(readFull);
  }
  // The counters are clamped wherever they came from.
  canonical[4] = String(Math.min(Number(canonical[4]), MAX_HALFMOVE_CLOCK));
  canonical[5] = String(Math.min(Number(canonical[5]), MAX_FULLMOVE));
  return { sent: sent.join(' '), canonical: canonical.join(' ') };
}

// A move text the game must refuse: not among the legal ones, nor the
// letterless form of a legal promotion.
function illegalText(legal) {
  for (;;) {
    const square = () => pick('abcdefgh') + pick('12345678');
    const text = square() + square() + (chance(0.2) ? pick('qrbnkx') : '');
    if (!legal.has(text) && !legal.has(text + 'q')) return text;
  }
}

// A minor piece's or queen's quiet move, which the next move but one can
// take back.
const reversible = (moves) => moves.filter((m) => m.flags === '' && 'nbq'.includes(m.piece));

// The commands of one game, each with the line the tool must print.
function playGame() {
  const game = new model();
  const steps = [];
  const command = (text, reply) => steps.push({ text, expected: game.line(reply) });
  let lastMove = null;
  if (chance(0.5)) {
    command('new', 'ok');
  } else {
    const fen = pick(STARTS);
    game.start(new Chess(fen));
    command(`setboard ${fen}`, 'ok');
  }
  let plies = 0;
  // A repetition in the making: each side moves a piece out and back,
  // twice, so the position before it comes back twice (right after a
  // double step, too, where no en passant capture is possible).
  let dance = null;
  while (plies < maxPlies) {
    plies++;
    if (dance && game.chess) {
      const moves = game.moves();
      const step = dance.step++;
      if (step === 1) dance.second = pick(reversible(moves).concat([null]));
      const out = step % 2 === 0 ? dance.first : dance.second;
      const back = step % 4 >= 2;
      const move = out && moves.find((m) => m.from === (back ? out.to : out.from) && m.to === (back ? out.from : out.to));
      if (dance.step === 8 || !move) dance = null;
      if (move) {
        game.play(move);
        lastMove = move;
        command(move.from + move.to, 'ok');
        continue;
      }
    }
    if (game.chess && !dance && chance(lastMove && lastMove.flags.includes('b') ? 0.5 : 0.02)) {
      const first = pick(reversible(game.moves()).concat([null]));
      if (first) {
        dance = { first, second: null, step: 0 };
        plies--;
        continue;
      }
    }
    // No position: moves and takebacks are refused until one is set.
    if (!game.chess) {
      const roll = random();
      if (roll < 0.3) {
        command(illegalText(new Set()), 'illegal');
      } else if (roll < 0.5) {
        command(pick(['undo', 'remove']), 'nothing');
      } else if (roll < 0.7) {
        game.start(new Chess());
        command('new', 'ok');
      } else {
        const fen = pick(STARTS);
        game.start(new Chess(fen));
        command(`setboard ${fen}`, 'ok');
      }
      lastMove = null;
      continue;
    }
    const moves = game.moves();
    // A castling, en passant or promotion just made is often taken back.
    const afterSpecial = lastMove && /[kqep]/.test(lastMove.flags) && chance(0.4);
    const roll = afterSpecial ? 0.7 + random() * 0.18 : random();
    if (moves.length > 0 && roll < 0.7) {
      // A move, a castling, en passant or promotion whenever there is one
      // more often than not.
      const special = moves.filter((m) => /[kqep]/.test(m.flags));
      const move = special.length > 0 && chance(0.6) ? pick(special) : pick(moves);
      let text = move.from + move.to + (move.promotion || '');
      if (move.promotion === 'q' && chance(0.3)) text = move.from + move.to; // a queen by default
      if (/[kq]/.test(move.flags) && chance(0.5)) text = moveTexts(move)[1];
      if (chance(0.2)) text = `usermove ${text}`;
      game.play(move);
      lastMove = move;
      command(text, 'ok');
    } else if (roll < 0.82) {
      command('undo', game.undo(1) ? 'ok' : 'nothing');
      lastMove = null;
    } else if (roll < 0.88) {
      command('remove', game.undo(2) ? 'ok' : 'nothing');
      lastMove = null;
    } else if (roll < 0.92) {
      const legal = new Set(moves.flatMap(moveTexts));
      command(illegalText(legal), 'illegal');
    } else if (roll < 0.97) {
      const { sent, canonical } = setUpForms(game, lastMove);
      game.start(new Chess(canonical));
      command(`setboard ${sent}`, 'ok');
      lastMove = null;
    } else if (roll < 0.99) {
      game.start(null);
      command(`setboard ${pick(UNPLAYABLE)}`, 'refused');
    } else {
      game.start(new Chess());
      command('new', 'ok');
      lastMove = null;
    }
  }
  return steps;
}

const played = [];
for (let g = 0; g < games; g++) played.push(playGame());
const input = played.flatMap((steps) => steps.map((s) => s.text)).join('\n') + '\n';
const run = spawnSync(tool, ['game'], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
if (run.status !== 0) {
  console.error(`murtlex-tool game failed (status ${run.status}, signal ${run.signal}): ${run.stderr}`);
  process.exit(1);
}
const got = run.stdout.split('\n');

let index = 0;
let failures = 0;
let commands = 0;
played.forEach((steps, g) => {
  steps.forEach((step, i) => {
    const line = got[index++];
    commands++;
    if (line === step.expected) return;
    failures++;
    if (failures > 5) return;
    console.log(`MISMATCH in game ${g + 1} (seed ${seed}) after command ${i + 1}:`);
    console.log(`  commands: ${steps.slice(0, i + 1).map((s) => s.text).join(' ; ')}`);
    console.log(`  murtlex:  ${line}`);
    console.log(`  chess.js: ${step.expected}`);
  });
});
const kinds = {};
for (const steps of played)
  for (const { text, expected } of steps) {
    const word = /^(usermove )?[a-h][1-8][a-h][1-8]/.test(text) ? 'move' : text.split(' ')[0];
    const kind = `${word} ${expected.split(' ')[0]}`;
    kinds[kind] = (kinds[kind] || 0) + 1;
  }
console.log(`commands: ${Object.entries(kinds).sort().map(([k, n]) => `${n} ${k}`).join(', ')}`);
console.log(`made: ${tallyText(made)}; taken back: ${tallyText(undone)}`);
console.log(`${games} games, ${commands} commands (seed ${seed}): ${commands - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
