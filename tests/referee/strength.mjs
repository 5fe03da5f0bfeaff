#!/usr/bin/env node
// Measures murtlex's playing strength: refereed games against one opponent
// from balanced openings, each opening played twice with colours swapped,
// on clocks the runner keeps, summed up as an Elo difference with a 95 %
// error bar.
//
// Usage: node strength.mjs --opponent NAME [options]   (--help: this text)
//   --opponent NAME     stockfish, hoichess, sjeng, phalanx, fairymax,
//                       gnuchess or murtlex (another binary: see
//                       --opponent-engine)
//   --games N           games to play (default 40; with --fen-file one or
//                       two per position, see --murtlex-side)
//   --tc BASE+INC       clocks in seconds (default 10+0.1)
//   --depth N           murtlex searches to depth N instead of on a clock
//   --opponent-depth N  the opponent searches to depth N instead
//   --skill N           stockfish's "Skill Level" (default: not set, full
//                       strength)
//   --engine PATH       murtlex binary (default build/murtlex)
//   --engine-arg X      an extra argument for murtlex (repeatable)
//   --murtlex-protocol uci|cecp   murtlex --uci (default) or murtlex --cecp
//   --uci-option N=V    sent as "setoption name N value V" (repeatable;
//                       "N" alone for a button); an option murtlex does not
//                       offer stops the run
//   --cecp-line LINE    a raw line sent to murtlex --cecp after the feature
//                       negotiation, e.g. "option Exact=0" (repeatable)
//   --opponent-engine PATH, --opponent-arg X, --opponent-protocol uci|cecp,
//   --opponent-uci-option N=V, --opponent-cecp-line LINE
//                       the same for the opponent (the path replaces the
//                       default binary, arguments are added to its own)
//   --openings FILE     openings instead of the built-in list: one a line,
//                       a FEN or a move list (coordinate or SAN) from the
//                       start position; text after "#" names it
//   --shuffle SEED      play the openings in a shuffled order (default:
//                       the list's order)
//   --fen-file FILE     start games from the FENs in FILE (one a line)
//   --murtlex-side white|black|both|mover   which side murtlex plays from
//                       each FEN (default both: each position twice)
//   --max-plies N       a game still going after N plies is drawn (400)
//   --move-timeout S    seconds a side on a fixed depth may take for one
//                       move before it counts as hung (default 60); on a
//                       clock the clock decides
//   --out DIR           games.pgn, summary.json and, for games with a fault,
//                       transcripts/ (default: a new directory under /tmp)
//   --transcripts       keep every game's transcript
//   -j N                games played at once (default 1)
// Endings for --fen-file:
//   node strength.mjs --make-endings KQK|KRK --count N [--seed S]
// prints N random positions with White's king and queen (rook) against
// the lone black king, White to move, the black king not in check, White
// with moves and no mate in one.
//
// Each game starts fresh processes, each in a directory of its own (the
// opponents' HOME is that directory too, so learning files do not leak
// from game to game). xboard engines are driven as a GUI drives them: new,
// easy (no pondering), force, setboard (edit mode where an engine has no
// setboard) or the opening's moves, level or sd, ping, then for each move
// force, the moves since, time/otim, go. The opponents keep their default
// behaviour otherwise:
//   stockfish  UCI, no book, one thread, 16 MB hash
//   hoichess   started with --xboard=on; its opening book
//              (/usr/share/games/hoichess/hoichess-book.dat) is on
//   sjeng      no opening book is installed; writes learning files under
//              $HOME/.sjeng; features arrive with done=1
//   phalanx    xboard mode is its default; its opening books are on and it
//              learns into /var/games/phalanx.learn, kept from run to run;
//              it castles as "O-O" (SAN, which xboard engines may send)
//   fairymax   no book; no setboard (FENs go in by edit mode); it now and
//              then dies at the start of a game
//   gnuchess   started bare and switched by "xboard" (with --xboard or -x
//              it hangs silent at the start about half the time); its book
//              (/usr/share/games/gnuchess/book.bin) is on; it answers
//              "My move is : MOVE" and each ping twice
//   murtlex    --opponent-engine PATH (default: --engine), over UCI unless
//              --opponent-protocol cecp
//
// chess.js referees every move. An illegal move, a flag, a crash, a hang,
// a false result claim or a refused legal move loses the game for the side
// at fault (a flag against a side that cannot mate draws); an opponent's
// resignation ends it. The rules end a game (mate, stalemate, threefold
// repetition, fifty moves, insufficient material); --max-plies draws it.
// An opponent that dies, or never says a word, before its first move
// voids the game, which is played again up to three times.
//
// The summary: W/D/L, score, Elo difference with its 95 % error bar
// (logistic model, error from the per-game score variance), faults per
// side, each side's median time per move in seconds and as a share of the
// clock it had, murtlex's mates with their plies, and a warning when the
// load average passed the number of cores (the clocks are wall time).
// Exit status: 0, or 1 when murtlex had any fault, 2 on a usage error.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';
import { Chess } from 'chess.js';
import {
  Fault, XboardEngine, refereeVerdict, coordinateHistory, START_FEN,
  HANDSHAKE_TIMEOUT_MS, RESULT_RE, MOVE_RE, ILLEGAL_RE,
} from './engineproc.mjs';

// A game whose opponent dies before its first move is played again this
// many times.
const MAX_VOID_REPLAYS = 3;
// An xboard engine that sends no "feature ... done=1" within this time is
// taken to speak protocol version 1, as xboard does (after two seconds;
// more here, for a busy machine).
const FEATURE_WAIT_MS = 5000;
// How long past its clock a side may stay silent before the runner calls
// the flag without its move.
const FLAG_SLACK_MS = 100;
// The two-sided 95 % quantile of the normal distribution.
const Z95 = 1.959964;
// gnuchess's way of saying "move".
const MY_MOVE_RE = /^My move is\s*:\s*(\S+)/;
const BESTMOVE_RE = /^bestmove\s+(\S+)/;
const COORDINATE_RE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
// The SAN an xboard engine may send instead (castling with zeros is read
// as with letters).
const SAN_RE = /^([NBRQK]?[a-h]?[1-8]?x?[a-h][1-8](=?[NBRQ])?|O-O(-O)?)[+#]?$/;

// Well-known balanced openings, 6 to 8 plies each, material level at the
// end.
export const OPENINGS = [
  { name: 'Ruy Lopez, Morphy Defence', moves: 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6' },
  { name: 'Ruy Lopez, Berlin Defence', moves: 'e2e4 e7e5 g1f3 b8c6 f1b5 g8f6' },
  { name: 'Italian Game, Giuoco Piano', moves: 'e2e4 e7e5 g1f3 b8c6 f1c4 f8c5' },
  { name: 'Scotch Game', moves: 'e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4' },
  { name: 'Four Knights Game', moves: 'e2e4 e7e5 g1f3 b8c6 b1c3 g8f6' },
  { name: 'Petrov Defence', moves: 'e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4' },
  { name: 'Sicilian, Najdorf', moves: 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6' },
  { name: 'Sicilian, Taimanov', moves: 'e2e4 c7c5 g1f3 e7e6 d2d4 c5d4 f3d4 b8c6' },
  { name: 'Sicilian, Alapin', moves: 'e2e4 c7c5 c2c3 g8f6 e4e5 f6d5' },
  { name: 'French, Winawer', moves: 'e2e4 e7e6 d2d4 d7d5 b1c3 f8b4' },
  { name: 'French, Tarrasch', moves: 'e2e4 e7e6 d2d4 d7d5 b1d2 g8f6' },
  { name: 'Caro-Kann, Classical', moves: 'e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 c8f5' },
  { name: 'Caro-Kann, Advance', moves: 'e2e4 c7c6 d2d4 d7d5 e4e5 c8f5' },
  { name: 'Pirc Defence', moves: 'e2e4 d7d6 d2d4 g8f6 b1c3 g7g6' },
  { name: 'Scandinavian Defence', moves: 'e2e4 d7d5 e4d5 d8d5 b1c3 d5a5' },
  { name: "Queen's Gambit Declined", moves: 'd2d4 d7d5 c2c4 e7e6 b1c3 g8f6' },
  { name: "Queen's Gambit Accepted", moves: 'd2d4 d7d5 c2c4 d5c4 e2e3 g8f6 f1c4 e7e6' },
  { name: 'Slav Defence', moves: 'd2d4 d7d5 c2c4 c7c6 g1f3 g8f6' },
  { name: 'Semi-Slav Defence', moves: 'd2d4 d7d5 c2c4 c7c6 g1f3 g8f6 b1c3 e7e6' },
  { name: 'Nimzo-Indian Defence', moves: 'd2d4 g8f6 c2c4 e7e6 b1c3 f8b4' },
  { name: "Queen's Indian Defence", moves: 'd2d4 g8f6 c2c4 e7e6 g1f3 b7b6' },
  { name: "King's Indian Defence", moves: 'd2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6' },
  { name: 'Grunfeld Defence', moves: 'd2d4 g8f6 c2c4 g7g6 b1c3 d7d5' },
  { name: 'Catalan Opening', moves: 'd2d4 g8f6 c2c4 e7e6 g2g3 d7d5' },
  { name: 'London System', moves: 'd2d4 d7d5 c1f4 g8f6 e2e3 e7e6' },
  { name: 'Dutch, Leningrad', moves: 'd2d4 f7f5 g2g3 g8f6 f1g2 g7g6' },
  { name: 'English, Symmetrical', moves: 'c2c4 c7c5 g1f3 g8f6 b1c3 b8c6' },
  { name: 'English, Reversed Sicilian', moves: 'c2c4 e7e5 b1c3 g8f6 g2g3 d7d5' },
  { name: 'Reti Opening', moves: 'g1f3 d7d5 c2c4 e7e6 g2g3 g8f6' },
];

// How each opponent is started and spoken to.
const OPPONENTS = {
  stockfish: { protocol: 'uci', command: '/usr/games/stockfish', args: [] },
  hoichess: { protocol: 'cecp', command: '/usr/games/hoichess', args: ['--xboard=on'] },
  sjeng: { protocol: 'cecp', command: '/usr/games/sjeng', args: [] },
  phalanx: { protocol: 'cecp', command: '/usr/games/phalanx', args: [] },
  fairymax: { protocol: 'cecp', command: '/usr/games/fairymax', args: [] },
  gnuchess: { protocol: 'cecp', command: '/usr/games/gnuchess', args: [] },
  murtlex: { protocol: 'uci', command: null, args: [] },
};

// A mistake in the command line or in what the engines offer: the run
// stops.
class UsageError extends Error {}

// --- Numbers ---------------------------------------------------------------

// The Elo difference that expects score s (0 < s < 1) in the logistic model.
export function eloFromScore(s) {
  return -400 * Math.log10(1 / s - 1);
}

// Elo difference and its 95 % error bar from wins, draws and losses. The
// error comes from the variance of the per-game score (1, 1/2 or 0), so
// draws narrow it. A score of 0 % or 100 % has no finite Elo; `bound` is
// then the Elo of the 95 % bound on the score for no win (loss) in n games
// (3/n, the rule of three).
export function eloSummary(wins, draws, losses) {
  const n = wins + draws + losses;
  if (n === 0) return null;
  const score = (wins + draws / 2) / n;
  const variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n;
  const margin = Z95 * Math.sqrt(variance / n);
  const out = { games: n, score, drawRatio: draws / n, margin };
  if (score === 0 || score === 1) {
    out.elo = score === 0 ? -Infinity : Infinity;
    out.bound = n > 3 ? (score === 0 ? eloFromScore(3 / n) : eloFromScore(1 - 3 / n)) : null;
    return out;
  }
  out.elo = eloFromScore(score);
  out.low = score - margin > 0 ? eloFromScore(score - margin) : -Infinity;
  out.high = score + margin < 1 ? eloFromScore(score + margin) : Infinity;
  out.error = (out.high - out.low) / 2;
  return out;
}

export function formatElo(e) {
  if (!e) return 'no games';
  if (!Number.isFinite(e.elo)) {
    const sign = e.elo < 0 ? '-' : '+';
    const bound = e.bound === null ? '' : `; 95 % bound: ${e.elo < 0 ? 'below' : 'above'} ${e.bound.toFixed(0)}`;
    return `${sign}inf (score ${(100 * e.score).toFixed(0)} %${bound})`;
  }
  const fmt = (x) => (Number.isFinite(x) ? x.toFixed(0) : (x < 0 ? '-inf' : '+inf'));
  return `${e.elo >= 0 ? '+' : ''}${e.elo.toFixed(0)} +/- ${Number.isFinite(e.error) ? e.error.toFixed(0) : 'inf'} (95 %: ${fmt(e.low)} to ${fmt(e.high)})`;
}

export function median(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// A small seeded generator (mulberry32): the same seed gives the same
// shuffle and the same endings on any machine.
export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function shuffle(list, seed) {
  const random = rng(seed);
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// --- Positions -------------------------------------------------------------

// Plays one move given as coordinates (e2e4, e7e8q) or SAN; returns the
// move made or null when the rules refuse it.
export function playMove(chess, text) {
  try {
    const m = /^([a-h][1-8])([a-h][1-8])([qrbnQRBN])?$/.exec(text);
    if (m) return chess.move({ from: m[1], to: m[2], promotion: m[3]?.toLowerCase() });
    return chess.move(text);
  } catch {
    return null;
  }
}

// An opening as the games use it: a start FEN and coordinate moves, all
// checked legal. Throws on a move the rules refuse.
export function resolveOpening({ name, fen = START_FEN, moves = '' }) {
  const chess = new Chess(fen);
  const list = (Array.isArray(moves) ? moves : moves.split(/[\s,]+/)).filter((t) => t && !/^\d+\.+$/.test(t));
  const coordinates = [];
  for (const text of list) {
    const move = playMove(chess, text);
    if (!move) throw new UsageError(`opening "${name}": ${text} is not legal in ${chess.fen()}`);
    coordinates.push(move.lan);
  }
  if (refereeVerdict(chess)) throw new UsageError(`opening "${name}" ends the game`);
  return { name, fen, moves: coordinates };
}

// Lines of an openings or FEN file: blank lines and "#" comments skipped,
// text after "#" names the line. A line with "/" is a FEN, any other a move
// list from the start position.
export function parseOpenings(text, source) {
  const out = [];
  text.split(/\r?\n/).forEach((raw, i) => {
    const hash = raw.indexOf('#');
    const body = (hash >= 0 ? raw.slice(0, hash) : raw).trim();
    if (!body) return;
    const name = (hash >= 0 ? raw.slice(hash + 1).trim() : '') || `${source}:${i + 1}`;
    try {
      out.push(body.includes('/') ? resolveOpening({ name, fen: body }) : resolveOpening({ name, moves: body }));
    } catch (err) {
      throw new UsageError(`${source}:${i + 1}: ${err.message}`);
    }
  });
  if (out.length === 0) throw new UsageError(`${source}: no positions`);
  return out;
}

const FILES = 'abcdefgh';
const squareName = (sq) => `${FILES[sq % 8]}${1 + (sq >> 3)}`;

// Random lone-king endings: White's king and queen (KQK) or rook (KRK)
// against the black king, White to move, the black king not in check,
// White not stalemated and without a mate in one. No two alike.
export function makeEndings(kind, count, seed) {
  const piece = { KQK: 'q', KRK: 'r' }[kind.toUpperCase()];
  if (!piece) throw new UsageError('--make-endings takes KQK or KRK');
  const random = rng(seed);
  const seen = new Set();
  const out = [];
  for (let tries = 0; out.length < count; tries++) {
    if (tries > count * 1000) throw new UsageError(`could not find ${count} different ${kind} positions`);
    const [wk, wp, bk] = [0, 0, 0].map(() => Math.floor(random() * 64));
    if (new Set([wk, wp, bk]).size < 3) continue;
    if (Math.abs((wk % 8) - (bk % 8)) <= 1 && Math.abs((wk >> 3) - (bk >> 3)) <= 1) continue;
    const chess = new Chess();
    chess.clear();
    chess.put({ type: 'k', color: 'w' }, squareName(wk));
    chess.put({ type: piece, color: 'w' }, squareName(wp));
    chess.put({ type: 'k', color: 'b' }, squareName(bk));
    const fen = chess.fen();
    // The side not to move must not be in check.
    if (new Chess(fen.replace(' w ', ' b ')).inCheck()) continue;
    const moves = chess.moves({ verbose: true });
    if (moves.length === 0 || moves.some((m) => m.san.endsWith('#'))) continue;
    if (seen.has(fen)) continue;
    seen.add(fen);
    out.push(fen);
  }
  return out;
}

// Whether `colour` could still mate with its material: a side with a bare
// king or a king and one minor piece cannot, so its opponent's flag draws.
export function canMate(chess, colour) {
  const pieces = chess.board().flat().filter((sq) => sq && sq.color === colour && sq.type !== 'k');
  return !(pieces.length === 0 || (pieces.length === 1 && ['n', 'b'].includes(pieces[0].type)));
}

// The "level" command for a clock of base+inc seconds.
export function cecpLevel(tc) {
  const base = Math.round(tc.base);
  return `level 0 ${Math.floor(base / 60)}:${String(base % 60).padStart(2, '0')} ${tc.inc}`;
}

// xboard's edit-mode commands for a position, for an engine without
// setboard. Edit mode keeps the side to move (a dummy a2a3 first gives
// Black the move) and takes castling rights from where kings and rooks
// stand, so a FEN that says otherwise, or has an en-passant square, cannot
// be set up so.
export function editCommands(fen) {
  const [, turn, castling, ep] = fen.split(/\s+/);
  const chess = new Chess(fen);
  const at = (sq) => chess.get(sq);
  const is = (sq, type, color) => at(sq)?.type === type && at(sq)?.color === color;
  let implied = '';
  if (is('e1', 'k', 'w') && is('h1', 'r', 'w')) implied += 'K';
  if (is('e1', 'k', 'w') && is('a1', 'r', 'w')) implied += 'Q';
  if (is('e8', 'k', 'b') && is('h8', 'r', 'b')) implied += 'k';
  if (is('e8', 'k', 'b') && is('a8', 'r', 'b')) implied += 'q';
  if ((implied || '-') !== castling || ep !== '-') return null;
  const lines = turn === 'b' ? ['a2a3', 'edit', '#'] : ['edit', '#'];
  for (const color of ['w', 'b']) {
    if (color === 'b') lines.push('c');
    for (const sq of chess.board().flat()) {
      if (sq && sq.color === color) lines.push(`${sq.type.toUpperCase()}${sq.square}`);
    }
  }
  lines.push('.');
  return lines;
}

// --- Options ---------------------------------------------------------------

function parseTc(value) {
  const m = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/.exec(value);
  if (!m) throw new UsageError('--tc takes BASE+INC in seconds, e.g. 10+0.1');
  return { base: Number(m[1]), inc: Number(m[2]), text: value };
}

function positiveInt(key, value) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 1) throw new UsageError(`${key} takes a positive whole number`);
  return n;
}

function parseArgs(argv) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const opts = {
    opponent: null,
    games: null,
    tc: parseTc('10+0.1'),
    depth: null,
    opponentDepth: null,
    skill: null,
    engine: path.resolve(here, '../../build/murtlex'),
    engineArgs: [],
    protocol: 'uci',
    uciOptions: [],
    cecpLines: [],
    opponentEngine: null,
    opponentArgs: [],
    opponentProtocol: null,
    opponentUciOptions: [],
    opponentCecpLines: [],
    openings: null,
    shuffle: null,
    fenFile: null,
    murtlexSide: 'both',
    maxPlies: 400,
    moveTimeout: 60,
    out: null,
    transcripts: false,
    jobs: 1,
    makeEndings: null,
    count: 10,
    seed: 1,
  };
  const repeatable = {
    '--engine-arg': 'engineArgs', '--uci-option': 'uciOptions', '--cecp-line': 'cecpLines',
    '--opponent-arg': 'opponentArgs', '--opponent-uci-option': 'opponentUciOptions', '--opponent-cecp-line': 'opponentCecpLines',
  };
  for (let i = 2; i < argv.length; i++) {
    const key = argv[i];
    if (key === '--help' || key === '-h') {
      opts.help = true;
      return opts;
    }
    if (key === '--transcripts') {
      opts.transcripts = true;
      continue;
    }
    const value = argv[++i];
    if (value === undefined) throw new UsageError(`missing value after ${key}`);
    if (repeatable[key]) {
      opts[repeatable[key]].push(value);
      continue;
    }
    switch (key) {
      case '--opponent': opts.opponent = value; break;
      case '--games': opts.games = positiveInt(key, value); break;
      case '--tc': opts.tc = parseTc(value); break;
      case '--depth': opts.depth = positiveInt(key, value); break;
      case '--opponent-depth': opts.opponentDepth = positiveInt(key, value); break;
      case '--skill': opts.skill = Number.parseInt(value, 10); break;
      case '--engine': opts.engine = path.resolve(value); break;
      case '--murtlex-protocol': opts.protocol = value; break;
      case '--opponent-engine': opts.opponentEngine = path.resolve(value); break;
      case '--opponent-protocol': opts.opponentProtocol = value; break;
      case '--openings': opts.openings = value; break;
      case '--shuffle': opts.shuffle = Number.parseInt(value, 10); break;
      case '--fen-file': opts.fenFile = value; break;
      case '--murtlex-side': opts.murtlexSide = value; break;
      case '--max-plies': opts.maxPlies = positiveInt(key, value); break;
      case '--move-timeout': opts.moveTimeout = Number(value); break;
      case '--out': opts.out = value; break;
      case '-j': opts.jobs = positiveInt(key, value); break;
      case '--make-endings': opts.makeEndings = value; break;
      case '--count': opts.count = positiveInt(key, value); break;
      case '--seed': opts.seed = Number.parseInt(value, 10); break;
      default: throw new UsageError(`unknown option ${key}`);
    }
  }
  if (opts.makeEndings) return opts;
  if (!opts.opponent || !OPPONENTS[opts.opponent]) {
    throw new UsageError(`--opponent takes one of ${Object.keys(OPPONENTS).join(', ')}`);
  }
  for (const p of [opts.protocol, opts.opponentProtocol ?? 'uci']) {
    if (!['uci', 'cecp'].includes(p)) throw new UsageError(`unknown protocol ${p} (uci or cecp)`);
  }
  if (!['white', 'black', 'both', 'mover'].includes(opts.murtlexSide)) throw new UsageError('--murtlex-side takes white, black, both or mover');
  if (opts.fenFile && opts.openings) throw new UsageError('--fen-file and --openings do not go together');
  if (!(opts.moveTimeout > 0)) throw new UsageError('--move-timeout takes seconds');
  return opts;
}

// The two players' set-ups: role, names, how to start it, options.
function playerSetups(opts) {
  const kind = OPPONENTS[opts.opponent];
  const murtlexArgs = [opts.protocol === 'cecp' ? '--cecp' : '--uci', ...opts.engineArgs];
  const opponentProtocol = opts.opponentProtocol ?? kind.protocol;
  let opponentArgs = kind.args;
  if (opts.opponent === 'murtlex') opponentArgs = [opponentProtocol === 'cecp' ? '--cecp' : '--uci'];
  const uciOptions = [...opts.opponentUciOptions];
  if (opts.skill !== null) uciOptions.unshift(`Skill Level=${opts.skill}`);
  let display = opts.opponent === 'murtlex' ? 'murtlex-opponent' : opts.opponent;
  if (opts.skill !== null) display += ` skill ${opts.skill}`;
  return {
    murtlex: {
      role: 'murtlex', name: 'murtlex', short: 'murtlex', kind: 'murtlex', protocol: opts.protocol,
      command: opts.engine, args: murtlexArgs, uciOptions: opts.uciOptions, cecpLines: opts.cecpLines,
      depth: opts.depth, ownHome: false,
    },
    opponent: {
      role: 'opponent', name: display, short: opts.opponent === 'murtlex' ? 'murtlex-opponent' : opts.opponent,
      kind: opts.opponent, protocol: opponentProtocol,
      command: opts.opponentEngine ?? kind.command ?? opts.engine, args: [...opponentArgs, ...opts.opponentArgs],
      uciOptions, cecpLines: opts.opponentCecpLines, depth: opts.opponentDepth, ownHome: true,
    },
  };
}

// The games in order: each opening twice (murtlex White first), or each
// FEN once or twice as --murtlex-side says.
function schedule(opts) {
  if (opts.fenFile) {
    const positions = parseOpenings(fs.readFileSync(opts.fenFile, 'utf8'), opts.fenFile);
    const pairings = [];
    for (const p of positions) {
      const mover = new Chess(p.fen).turn() === 'w';
      const sides = { white: [true], black: [false], both: [true, false], mover: [mover] }[opts.murtlexSide];
      for (const murtlexWhite of sides) pairings.push({ opening: p, murtlexWhite });
    }
    const n = opts.games ?? pairings.length;
    return Array.from({ length: n }, (_, i) => ({ ...pairings[i % pairings.length], index: i + 1 }));
  }
  let list = opts.openings
    ? parseOpenings(fs.readFileSync(opts.openings, 'utf8'), opts.openings)
    : OPENINGS.map(resolveOpening);
  if (opts.shuffle !== null) list = shuffle(list, opts.shuffle);
  const n = opts.games ?? 40;
  return Array.from({ length: n }, (_, i) => ({
    index: i + 1, opening: list[Math.floor(i / 2) % list.length], murtlexWhite: i % 2 === 0,
  }));
}

// --- Players ---------------------------------------------------------------

// Every live engine, so that a run that stops early leaves none behind.
const live = new Set();

class Player {
  constructor(setup, colour, transcript) {
    Object.assign(this, setup);
    this.colour = colour;
    this.label = `${setup.short}(${colour === 'w' ? 'white' : 'black'})`;
    const env = setup.ownHome ? (cwd) => ({ ...process.env, HOME: cwd }) : undefined;
    this.engine = new XboardEngine(setup.kind, this.label, setup.command, setup.args, transcript, { env });
    live.add(this.engine);
    this.moved = false;   // it has made a move this game
    this.dead = false;    // it flagged, hung or crashed: killed, not asked to quit
  }

  // Lines left from before: a refusal of a move it was told is a fault;
  // the rest (thinking, claims after its own move) is dropped.
  drain() {
    const refused = this.engine.lines.find((line) => ILLEGAL_RE.test(line));
    if (refused) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${refused}"`);
    this.engine.lines.length = 0;
  }

  dispose() {
    this.engine.dispose();
    live.delete(this.engine);
  }
}

class UciPlayer extends Player {
  async start(opening) {
    const e = this.engine;
    this.root = opening.fen;
    e.send('uci');
    const offered = new Map();
    await e.expect((line) => {
      const m = /^option name (.+?) type (\S+)/.exec(line);
      if (m) offered.set(m[1].toLowerCase(), m[1]);
      return line === 'uciok' ? line : null;
    }, HANDSHAKE_TIMEOUT_MS, 'uciok');
    for (const option of this.uciOptions) {
      const eq = option.indexOf('=');
      const name = eq < 0 ? option : option.slice(0, eq);
      if (!offered.has(name.toLowerCase())) {
        throw new UsageError(`${this.name} offers no UCI option "${name}" (it offers: ${[...offered.values()].join(', ')})`);
      }
      e.send(eq < 0 ? `setoption name ${name}` : `setoption name ${name} value ${option.slice(eq + 1)}`);
    }
    e.send('ucinewgame');
    e.send('isready');
    await e.expect((line) => (line === 'readyok' ? line : null), HANDSHAKE_TIMEOUT_MS, 'readyok');
  }

  async requestMove(chess, clocks, tc, timeoutMs) {
    const e = this.engine;
    this.drain();
    const history = coordinateHistory(chess);
    const start = this.root === START_FEN ? 'startpos' : `fen ${this.root}`;
    e.send(`position ${start}${history.length > 0 ? ` moves ${history.join(' ')}` : ''}`);
    const ms = (s) => Math.max(1, Math.round(s * 1000));
    const inc = Math.round(tc.inc * 1000);
    const go = this.depth !== null
      ? `go depth ${this.depth}`
      : `go wtime ${ms(clocks.w)} btime ${ms(clocks.b)} winc ${inc} binc ${inc}`;
    let depth = null;
    const sentAt = performance.now();
    e.send(go);
    const reply = await e.expect((line) => {
      if (BESTMOVE_RE.test(line)) return line;
      const d = /^info .*\bdepth (\d+)/.exec(line);
      if (d) depth = Number(d[1]);
      return null;
    }, timeoutMs, 'bestmove');
    return { move: BESTMOVE_RE.exec(reply)[1], sentAt, receivedAt: performance.now(), depth };
  }

  async finish() {
    await this.engine.quit();
  }
}

class CecpPlayer extends Player {
  async start(opening, tc) {
    const e = this.engine;
    this.root = opening.fen;
    e.send('xboard');
    e.send('protover 2');
    let pending = false;
    const feature = (line) => {
      const m = /^feature\s+(.*)$/.exec(line);
      if (!m) return null;
      for (const f of m[1].matchAll(/(\w+)=("[^"]*"|\S+)/g)) e.features[f[1]] = f[2].replace(/^"|"$/g, '');
      if (e.features.done === '0') pending = true;
      return e.features.done === '1' ? line : null;
    };
    try {
      await e.expect(feature, FEATURE_WAIT_MS, 'feature done=1');
    } catch (err) {
      if (err.kind !== 'hang') throw err;
      // done=0 asks for more time; otherwise protocol 1 (or features
      // without done), and the features seen so far hold.
      if (pending) await e.expect(feature, HANDSHAKE_TIMEOUT_MS, 'feature done=1');
    }
    for (const line of this.cecpLines) e.send(line);
    e.send('new');
    e.send('easy');
    e.send('force');
    if (this.root !== START_FEN) {
      if (e.features.setboard === '1') {
        e.send(`setboard ${this.root}`);
      } else {
        const edit = editCommands(this.root);
        if (!edit) throw new UsageError(`${this.name} has no setboard, and edit mode cannot set up ${this.root}`);
        for (const line of edit) e.send(line);
      }
    }
    e.send(this.depth !== null ? `sd ${this.depth}` : cecpLevel(tc));
    this.told = 0; // plies of the game the engine has on its board
    if (e.features.ping === '1') {
      e.send('ping 1');
      await e.expect((line) => (line === 'pong 1' ? line : null), HANDSHAKE_TIMEOUT_MS, 'pong 1');
    }
  }

  async requestMove(chess, clocks, tc, timeoutMs) {
    const e = this.engine;
    this.drain();
    const history = coordinateHistory(chess);
    e.send('force');
    for (const move of history.slice(this.told)) e.send(e.features.usermove === '1' ? `usermove ${move}` : move);
    if (this.depth === null) {
      const own = chess.turn();
      const cs = (s) => Math.max(1, Math.round(s * 100));
      e.send(`time ${cs(clocks[own])}`);
      e.send(`otim ${cs(clocks[own === 'w' ? 'b' : 'w'])}`);
    }
    let depth = null;
    const sentAt = performance.now();
    e.send('go');
    const reply = await e.expect((line) => {
      if (MOVE_RE.test(line) || MY_MOVE_RE.test(line) || RESULT_RE.test(line) || ILLEGAL_RE.test(line) || /^resign\b/.test(line)) return line;
      const t = /^\s*(\d+)\s+-?\d+\s+\d+\s+\d+\s/.exec(line);
      if (t) depth = Number(t[1]);
      return null;
    }, timeoutMs, 'move');
    const receivedAt = performance.now();
    if (ILLEGAL_RE.test(reply)) throw new Fault(this.label, 'desynchronised board', `engine refused a legal move: "${reply}"`);
    if (/^resign\b/.test(reply)) return { resign: reply, sentAt, receivedAt };
    if (RESULT_RE.test(reply)) return { claim: reply, sentAt, receivedAt };
    const move = (MOVE_RE.exec(reply) ?? MY_MOVE_RE.exec(reply))[1];
    // The engine's own move is on its board too.
    this.told = history.length + 1;
    return { move, sentAt, receivedAt, depth };
  }

  async finish(outcome) {
    this.engine.send(`result ${outcome.result} {${outcome.termination}}`);
    await this.engine.quit();
  }
}

function makePlayer(setup, colour, transcript) {
  return setup.protocol === 'uci' ? new UciPlayer(setup, colour, transcript) : new CecpPlayer(setup, colour, transcript);
}

// --- Games -----------------------------------------------------------------

const FAULT_KINDS = { 'illegal move': 'illegal', 'time forfeit': 'flag', crash: 'crash', hang: 'hang' };

async function playGame(opts, setups, pairing, attempt) {
  const { opening } = pairing;
  const chess = new Chess(opening.fen);
  for (const move of opening.moves) playMove(chess, move);
  const transcript = [];
  const mColour = pairing.murtlexWhite ? 'w' : 'b';
  const oColour = mColour === 'w' ? 'b' : 'w';
  const sides = {};
  const game = { index: pairing.index, attempt, opening: opening.name, murtlexWhite: pairing.murtlexWhite, murtlexMoves: [], opponentMoves: [], notes: [] };
  let outcome;
  try {
    sides[mColour] = makePlayer(setups.murtlex, mColour, transcript);
    sides[oColour] = makePlayer(setups.opponent, oColour, transcript);
    await sides[mColour].start(opening, opts.tc);
    await sides[oColour].start(opening, opts.tc);
    const clocks = { w: opts.tc.base, b: opts.tc.base };
    for (;;) {
      const verdict = refereeVerdict(chess);
      if (verdict) {
        outcome = { result: verdict.result, termination: verdict.termination };
        break;
      }
      if (chess.history().length >= opts.maxPlies) {
        outcome = { result: '1/2-1/2', termination: `adjudicated draw: ${opts.maxPlies} plies reached` };
        break;
      }
      const turn = chess.turn();
      const mover = sides[turn];
      const timed = mover.depth === null;
      const clockBefore = clocks[turn];
      const clockLimited = timed && clockBefore * 1000 + FLAG_SLACK_MS < opts.moveTimeout * 1000;
      const timeoutMs = clockLimited ? clockBefore * 1000 + FLAG_SLACK_MS : opts.moveTimeout * 1000;
      let reply;
      try {
        reply = await mover.requestMove(chess, clocks, opts.tc, timeoutMs);
      } catch (err) {
        if (err instanceof Fault && err.kind === 'hang' && clockLimited) {
          throw new Fault(mover.label, 'time forfeit', `no move within the ${clockBefore.toFixed(3)} s on its clock`);
        }
        throw err;
      }
      const used = (reply.receivedAt - reply.sentAt) / 1000;
      if (timed && used > clockBefore) {
        throw new Fault(mover.label, 'time forfeit', `used ${used.toFixed(3)} s with ${clockBefore.toFixed(3)} s on the clock`);
      }
      if (reply.resign) {
        outcome = { result: turn === 'w' ? '0-1' : '1-0', termination: `${mover.label} resigns` };
        break;
      }
      if (reply.claim) {
        // Any result the rules would give ended the game before this
        // request, so only a resignation can be true.
        const claimed = RESULT_RE.exec(reply.claim)[1];
        if (claimed !== (turn === 'w' ? '0-1' : '1-0')) {
          throw new Fault(mover.label, 'false claim', `claimed "${reply.claim}" in ${chess.fen()}`);
        }
        outcome = { result: claimed, termination: `${mover.label} resigns` };
        break;
      }
      // UCI moves are coordinates with the promotion piece in lower case;
      // xboard engines may also send SAN.
      const text = mover.protocol === 'cecp' ? reply.move.replaceAll('0', 'O') : reply.move;
      const wellFormed = COORDINATE_RE.test(text) || (mover.protocol === 'cecp' && SAN_RE.test(text));
      if (!wellFormed || !playMove(chess, text)) {
        throw new Fault(mover.label, 'illegal move', `${reply.move} in ${chess.fen()}`);
      }
      mover.moved = true;
      game[mover.role === 'murtlex' ? 'murtlexMoves' : 'opponentMoves'].push({ ply: chess.history().length, used, clock: timed ? clockBefore : null, depth: reply.depth });
      if (timed) clocks[turn] += opts.tc.inc - used;
    }
  } catch (err) {
    if (err instanceof UsageError || !(err instanceof Fault)) throw err;
    const side = Object.values(sides).find((s) => s.label === err.who);
    if (!side) throw err;
    if (['hang', 'crash', 'time forfeit'].includes(err.kind)) side.dead = true;
    // An opponent that died before its first move, or never said a word,
    // never started: the game is void.
    const silent = !transcript.some((line) => line.startsWith(`${side.label} <`));
    if (side.role === 'opponent' && !side.moved && (['crash', 'hang'].includes(err.kind) || (err.kind === 'time forfeit' && silent))) {
      outcome = { result: '*', termination: `${err.kind} by ${side.label}`, void: err.message };
    } else {
      const winner = side.colour === 'w' ? 'b' : 'w';
      outcome = { result: side.colour === 'w' ? '0-1' : '1-0', termination: `${err.kind} by ${side.label}`, fault: { role: side.role, kind: err.kind, detail: err.message } };
      // A flag against a side that cannot mate is a draw by the rules.
      if (err.kind === 'time forfeit' && !canMate(chess, winner)) {
        outcome.result = '1/2-1/2';
        outcome.termination += ', the opponent cannot mate: draw';
      }
    }
  } finally {
    // Tell the ones still standing the end, as a GUI does, and let them go.
    for (const side of Object.values(sides)) {
      if (side.dead || !outcome) continue;
      try {
        await side.finish(outcome);
      } catch (err) {
        if (!(err instanceof Fault)) throw err;
        game.notes.push(`after the game: ${err.message}`);
        if (side.role === 'murtlex') game.afterFault = { role: 'murtlex', kind: err.kind, detail: err.message };
      }
    }
    for (const side of Object.values(sides)) side.dispose();
    if (outcome && (opts.transcripts || outcome.fault || outcome.void || game.afterFault)) {
      const dir = path.join(opts.out, 'transcripts');
      fs.mkdirSync(dir, { recursive: true });
      const stem = path.join(dir, `game-${String(pairing.index).padStart(3, '0')}${attempt > 0 ? `-replay${attempt}` : ''}`);
      fs.writeFileSync(`${stem}.txt`, `${transcript.join('\n')}\n`);
      for (const side of Object.values(sides)) {
        if (side.engine.stderr) fs.writeFileSync(`${stem}-${side.short}.stderr`, side.engine.stderr);
      }
    }
  }
  const white = mColour === 'w' ? setups.murtlex.name : setups.opponent.name;
  const black = mColour === 'w' ? setups.opponent.name : setups.murtlex.name;
  const depthNote = [opts.depth !== null ? `murtlex depth ${opts.depth}` : null, opts.opponentDepth !== null ? `opponent depth ${opts.opponentDepth}` : null].filter(Boolean);
  chess.setHeader('Event', `murtlex strength: ${setups.opponent.name}${depthNote.length > 0 ? `, ${depthNote.join(', ')}` : ''}`);
  chess.setHeader('Site', os.hostname());
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.'));
  chess.setHeader('Round', String(pairing.index));
  chess.setHeader('White', white);
  chess.setHeader('Black', black);
  chess.setHeader('Result', outcome.result);
  chess.setHeader('Termination', outcome.termination);
  chess.setHeader('Opening', opening.name);
  // PGN's "-" is no clock at all.
  chess.setHeader('TimeControl', opts.depth !== null && opts.opponentDepth !== null ? '-' : opts.tc.text);
  const comment = outcome.fault?.detail ?? outcome.void ?? game.notes.join('; ');
  if (comment && chess.history().length > 0) chess.setComment(comment.replace(/[{}]/g, ''));
  Object.assign(game, outcome, { white, black, plies: chess.history().length, pgn: chess.pgn() });
  const mScore = { '1-0': 1, '0-1': 0, '1/2-1/2': 0.5 }[outcome.result];
  game.score = mScore === undefined ? null : (mColour === 'w' ? mScore : 1 - mScore);
  game.mateByMurtlex = outcome.termination === 'checkmate' && game.score === 1;
  return game;
}

// --- Summary ---------------------------------------------------------------

function tally(games) {
  const count = (list, s) => list.filter((g) => g.score === s).length;
  const wdl = (list) => ({ wins: count(list, 1), draws: count(list, 0.5), losses: count(list, 0) });
  const scored = games.filter((g) => g.score !== null);
  const faults = { murtlex: {}, opponent: {} };
  for (const g of games) {
    for (const f of [g.fault, g.afterFault]) {
      if (!f) continue;
      const kind = FAULT_KINDS[f.kind] ?? 'other';
      faults[f.role][kind] = (faults[f.role][kind] ?? 0) + 1;
    }
  }
  return { scored, all: wdl(scored), white: wdl(scored.filter((g) => g.murtlexWhite)), black: wdl(scored.filter((g) => !g.murtlexWhite)), faults };
}

// Time used per move: the median in seconds and as a share of the clock
// the side had when asked (moves on a clock only).
function timeStats(moves) {
  const clocked = moves.filter((m) => m.clock !== null && m.clock > 0);
  return {
    moves: moves.length,
    medianSeconds: median(moves.map((m) => m.used)),
    clockedMoves: clocked.length,
    medianFractionOfClock: median(clocked.map((m) => m.used / m.clock)),
  };
}

function summarise(opts, setups, games, voids, load) {
  const t = tally(games);
  const elo = eloSummary(t.all.wins, t.all.draws, t.all.losses);
  const terminations = {};
  for (const g of games) terminations[g.termination] = (terminations[g.termination] ?? 0) + 1;
  const mates = games.filter((g) => g.mateByMurtlex).map((g) => ({ game: g.index, plies: g.plies }));
  return {
    opponent: setups.opponent.name,
    timeControl: opts.tc.text,
    murtlexDepth: opts.depth,
    opponentDepth: opts.opponentDepth,
    murtlexProtocol: opts.protocol,
    openings: opts.fenFile ? `FENs from ${opts.fenFile}` : (opts.openings ?? 'built-in list'),
    games: games.length,
    scoredGames: t.scored.length,
    unplayedVoid: games.length - t.scored.length,
    voidReplays: voids,
    murtlex: t.all,
    asWhite: t.white,
    asBlack: t.black,
    score: elo ? elo.score : null,
    elo: elo ? {
      difference: Number.isFinite(elo.elo) ? elo.elo : null,
      error95: elo.error ?? null,
      low95: Number.isFinite(elo.low) ? elo.low : null,
      high95: Number.isFinite(elo.high) ? elo.high : null,
      unbounded: Number.isFinite(elo.elo) ? null : (elo.elo < 0 ? 'below' : 'above'),
      bound95: elo.bound ?? null,
      text: formatElo(elo),
    } : null,
    faults: t.faults,
    terminations,
    murtlexTime: timeStats(games.flatMap((g) => g.murtlexMoves)),
    opponentTime: timeStats(games.flatMap((g) => g.opponentMoves)),
    loadAverage: load,
    matesByMurtlex: mates,
  };
}

function faultText(f) {
  const parts = Object.entries(f).map(([k, n]) => `${n} ${k}`);
  return parts.length > 0 ? parts.join(', ') : 'none';
}

function printSummary(s, opts) {
  const pct = (x) => (x === null ? '-' : `${(100 * x).toFixed(1)} %`);
  const wdl = (r) => `+${r.wins} =${r.draws} -${r.losses}`;
  const lines = [
    '',
    `murtlex vs ${s.opponent}, ${s.murtlexDepth !== null ? `murtlex depth ${s.murtlexDepth}` : `tc ${s.timeControl}`}` +
      `${s.opponentDepth !== null ? `, opponent depth ${s.opponentDepth}` : ''}, murtlex over ${s.murtlexProtocol}, openings: ${s.openings}`,
    `games: ${s.scoredGames} scored` + (s.unplayedVoid > 0 ? `, ${s.unplayedVoid} void after ${MAX_VOID_REPLAYS} replays` : '') +
      (s.voidReplays > 0 ? ` (${s.voidReplays} void games played again)` : ''),
    `murtlex: ${wdl(s.murtlex)}  (white ${wdl(s.asWhite)}, black ${wdl(s.asBlack)})  score ${pct(s.score)}`,
    `Elo difference: ${s.elo ? s.elo.text : '-'}`,
    `faults by murtlex: ${faultText(s.faults.murtlex)}`,
    `faults by ${s.opponent}: ${faultText(s.faults.opponent)}`,
    ...[['murtlex', s.murtlexTime], [s.opponent, s.opponentTime]].map(([who, time]) =>
      `${who} time per move: median ${time.medianSeconds === null ? '-' : `${time.medianSeconds.toFixed(3)} s`} over ${time.moves} moves; ` +
      `median ${pct(time.medianFractionOfClock)} of the remaining clock (${time.clockedMoves} moves on the clock)`),
    'terminations:',
    ...Object.entries(s.terminations).sort((a, b) => b[1] - a[1]).map(([k, n]) => `  ${n}  ${k}`),
  ];
  if (s.loadAverage.max > s.loadAverage.cpus) {
    lines.push(`warning: the load average reached ${s.loadAverage.max.toFixed(1)} on ${s.loadAverage.cpus} cores: ` +
      'the clocks ran on a busy machine, so times, flags and results are skewed');
  }
  if (opts.fenFile || s.matesByMurtlex.length > 0) {
    lines.push(`murtlex mated in ${s.matesByMurtlex.length} of ${s.scoredGames} games` +
      (s.matesByMurtlex.length > 0 ? `: ${s.matesByMurtlex.map((m) => `game ${m.game} in ${m.plies} plies`).join(', ')}` : ''));
  }
  console.log(lines.join('\n'));
}

// --- Main ------------------------------------------------------------------

async function run(opts) {
  const setups = playerSetups(opts);
  for (const setup of Object.values(setups)) {
    try {
      fs.accessSync(setup.command, fs.constants.X_OK);
    } catch {
      throw new UsageError(`${setup.name}: ${setup.command} is not an executable file`);
    }
  }
  const pairings = schedule(opts);
  opts.out ??= fs.mkdtempSync(path.join(os.tmpdir(), 'murtlex-strength-'));
  fs.mkdirSync(opts.out, { recursive: true });
  const pgnPath = path.join(opts.out, 'games.pgn');
  fs.writeFileSync(pgnPath, '');
  const games = [];
  let voids = 0;
  let next = 0;
  const running = { w: 0, d: 0, l: 0 };
  // Other work on the machine slows the engines against their clocks.
  const load = { cpus: os.cpus().length, max: os.loadavg()[0] };
  const worker = async () => {
    while (next < pairings.length) {
      const pairing = pairings[next++];
      let game = await playGame(opts, setups, pairing, 0);
      for (let attempt = 1; game.void && attempt <= MAX_VOID_REPLAYS; attempt++) {
        voids++;
        console.log(`game ${pairing.index}: void (${game.void}), played again`);
        fs.appendFileSync(pgnPath, `${game.pgn}\n\n`);
        game = await playGame(opts, setups, pairing, attempt);
      }
      games.push(game);
      load.max = Math.max(load.max, os.loadavg()[0]);
      fs.appendFileSync(pgnPath, `${game.pgn}\n\n`);
      if (game.score === 1) running.w++;
      else if (game.score === 0.5) running.d++;
      else if (game.score === 0) running.l++;
      const clocked = game.murtlexMoves.filter((m) => m.clock);
      const frac = median(clocked.map((m) => m.used / m.clock));
      const fault = game.fault ? `\n  FAULT (${game.fault.role}): ${game.fault.detail}` : '';
      const after = game.notes.length > 0 ? `\n  NOTE: ${game.notes.join('; ')}` : '';
      const voided = game.void ? `\n  VOID ${MAX_VOID_REPLAYS + 1} times: ${game.void}` : '';
      console.log(`game ${pairing.index}/${pairings.length} [${game.opening}] ${game.white} - ${game.black}: ${game.result} ` +
        `(${game.termination}, ${game.plies} plies)` +
        (frac !== null ? `, murtlex median ${(100 * frac).toFixed(1)} % of its clock` : '') +
        `  [murtlex +${running.w} =${running.d} -${running.l}]${fault}${after}${voided}`);
    }
  };
  await Promise.all(Array.from({ length: Math.min(opts.jobs, pairings.length) }, worker));
  games.sort((a, b) => a.index - b.index);
  const summary = summarise(opts, setups, games, voids, load);
  fs.writeFileSync(path.join(opts.out, 'summary.json'), `${JSON.stringify({ ...summary, perGame: games.map((g) => ({
    game: g.index, opening: g.opening, white: g.white, black: g.black, result: g.result, termination: g.termination,
    plies: g.plies, murtlexScore: g.score, fault: g.fault ?? null, notes: g.notes,
    ...Object.fromEntries(['murtlexMoves', 'opponentMoves'].map((key) => [key, g[key].map((m) => ({
      ply: m.ply, used: Number(m.used.toFixed(4)), clock: m.clock === null ? null : Number(m.clock.toFixed(4)), depth: m.depth,
    }))])),
  })) }, null, 2)}\n`);
  printSummary(summary, opts);
  console.log(`games.pgn and summary.json: ${opts.out}`);
  const murtlexFaults = Object.values(summary.faults.murtlex).reduce((a, b) => a + b, 0);
  return murtlexFaults > 0 ? 1 : 0;
}

async function main() {
  const opts = parseArgs(process.argv);
  if (opts.help) {
    // The header comment is the usage text.
    const text = fs.readFileSync(new URL(import.meta.url), 'utf8').split('\n');
    const end = text.findIndex((line, i) => i > 0 && !line.startsWith('//'));
    console.log(text.slice(1, end).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
    return 0;
  }
  if (opts.makeEndings) {
    for (const fen of makeEndings(opts.makeEndings, opts.count, opts.seed)) console.log(fen);
    return 0;
  }
  return run(opts);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  main().then((code) => { process.exitCode = code; }, (err) => {
    // Games still running in other workers end with the run.
    for (const engine of live) engine.dispose();
    console.error(`strength: ${err instanceof UsageError ? err.message : err.stack}`);
    process.exit(2);
  });
}
