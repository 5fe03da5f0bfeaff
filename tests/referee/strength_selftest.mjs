#!/usr/bin/env node
// The strength runner's own checks: its Elo arithmetic, its openings and
// endings, the xboard set-up it sends, and whole runs between copies of
// fakeengine.mjs that cheat, dawdle or die, so that the referee, the clocks,
// void games and the summary are seen to work without a real engine.
// Usage: node strength_selftest.mjs   (exit status 0 when every check holds)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Chess } from 'chess.js';
import {
  OPENINGS, eloFromScore, eloSummary, median, shuffle, resolveOpening, parseOpenings,
  makeEndings, canMate, cecpLevel, editCommands,
} from './strength.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
let passed = 0;
let failed = 0;

function check(name, fn) {
  try {
    fn();
    passed++;
  } catch (err) {
    failed++;
    console.log(`FAIL ${name}: ${err.message}`);
  }
}

function assert(cond, message) {
  if (!cond) throw new Error(message);
}

const near = (a, b, eps, what) => assert(Math.abs(a - b) <= eps, `${what}: ${a}, expected ${b}`);

// --- Elo -------------------------------------------------------------------

check('Elo of known scores', () => {
  // Logistic model: 10^(-d/400) = 1/s - 1.
  for (const [s, elo] of [[0.5, 0], [0.75, 190.85], [0.25, -190.85], [0.9, 381.70], [0.64, 99.95]]) {
    near(eloFromScore(s), elo, 0.01, `score ${s}`);
  }
});

check('Elo and 95 % error from wins, draws and losses', () => {
  // Worked by hand: score, per-game variance of 1/0.5/0 outcomes, error of
  // the mean, 1.96 of it each way, each bound turned to Elo.
  const cases = [
    // wins, draws, losses, elo, error (half the width of the interval)
    { w: 10, d: 10, l: 20, elo: -88.74, error: 98.25 },
    { w: 20, d: 10, l: 10, elo: 88.74, error: 98.25 },
    { w: 30, d: 0, l: 10, elo: 190.85, error: 135.58 },
    { w: 5, d: 30, l: 5, elo: 0, error: 54.27 },
  ];
  for (const c of cases) {
    const e = eloSummary(c.w, c.d, c.l);
    near(e.elo, c.elo, 0.05, `elo of +${c.w}=${c.d}-${c.l}`);
    near(e.error, c.error, 0.05, `error of +${c.w}=${c.d}-${c.l}`);
    assert(e.low < e.elo && e.elo < e.high, `interval ${e.low}..${e.high} around ${e.elo}`);
  }
});

check('draws narrow the error bar at the same score', () => {
  const decisive = eloSummary(20, 0, 20);
  const drawish = eloSummary(10, 20, 10);
  const allDrawn = eloSummary(0, 40, 0);
  assert(decisive.elo === 0 && drawish.elo === 0, 'a 50 % score is 0 Elo');
  assert(drawish.error < decisive.error, `${drawish.error} should be below ${decisive.error}`);
  assert(allDrawn.error === 0, `all draws: error ${allDrawn.error}`);
});

check('a whitewash has no finite Elo, only a bound', () => {
  const lost = eloSummary(0, 0, 40);
  assert(lost.elo === -Infinity, `elo ${lost.elo}`);
  near(lost.bound, eloFromScore(3 / 40), 1e-9, 'bound for 0 of 40');
  const won = eloSummary(40, 0, 0);
  assert(won.elo === Infinity && Math.abs(won.bound + lost.bound) < 1e-9, 'the bounds mirror');
  assert(eloSummary(0, 0, 0) === null, 'no games, no Elo');
});

check('median', () => {
  assert(median([]) === null, 'empty');
  assert(median([3, 1, 2]) === 2, 'odd count');
  assert(median([4, 1, 3, 2]) === 2.5, 'even count');
});

// --- Openings and positions --------------------------------------------------

check('built-in openings: legal, 4 to 8 plies, different, material level', () => {
  assert(OPENINGS.length >= 20, `${OPENINGS.length} openings`);
  const seen = new Set();
  for (const o of OPENINGS) {
    const r = resolveOpening(o);
    assert(r.moves.length >= 4 && r.moves.length <= 8, `${o.name}: ${r.moves.length} plies`);
    const chess = new Chess();
    for (const m of r.moves) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
    const key = chess.fen().split(' ').slice(0, 4).join(' ');
    assert(!seen.has(key), `${o.name} repeats another opening's position`);
    seen.add(key);
    const value = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };
    let balance = 0;
    for (const sq of chess.board().flat()) if (sq) balance += (sq.color === 'w' ? 1 : -1) * value[sq.type];
    assert(balance === 0, `${o.name}: material ${balance}`);
  }
});

check('an illegal opening is refused', () => {
  let threw = false;
  try {
    resolveOpening({ name: 'bad', moves: 'e2e4 e2e4' });
  } catch (err) {
    threw = /bad.*e2e4/.test(err.message);
  }
  assert(threw, 'no error naming the opening and the move');
});

check('openings file: FENs, coordinates, SAN with numbers, names', () => {
  const text = [
    '# a comment line',
    '',
    'e2e4 c7c5 # Sicilian',
    '1. d4 d5 2. c4 e6',
    '8/8/8/4k3/8/8/8/R3K3 w - - 0 1 # rook ending',
  ].join('\n');
  const list = parseOpenings(text, 'file');
  assert(list.length === 3, `${list.length} entries`);
  assert(list[0].name === 'Sicilian' && list[0].moves.join(' ') === 'e2e4 c7c5', JSON.stringify(list[0]));
  assert(list[1].name === 'file:4' && list[1].moves.join(' ') === 'd2d4 d7d5 c2c4 e7e6', JSON.stringify(list[1]));
  assert(list[2].fen.startsWith('8/8/8/4k3') && list[2].moves.length === 0, JSON.stringify(list[2]));
  let message = '';
  try {
    parseOpenings('e2e4\ne2e5 e7e5\n', 'f');
  } catch (err) {
    message = err.message;
  }
  assert(message.startsWith('f:2:'), `error "${message}" should name line 2`);
});

check('shuffle: seeded, a permutation', () => {
  const list = Array.from({ length: 30 }, (_, i) => i);
  const a = shuffle(list, 7);
  assert(a.join() === shuffle(list, 7).join(), 'same seed, same order');
  assert(a.join() !== shuffle(list, 8).join(), 'another seed, another order');
  assert([...a].sort((x, y) => x - y).join() === list.join(), 'not a permutation');
});

check('endings: KQK and KRK as asked, seeded, different', () => {
  for (const [kind, piece] of [['KQK', 'q'], ['KRK', 'r']]) {
    const fens = makeEndings(kind, 40, 3);
    assert(fens.join() === makeEndings(kind, 40, 3).join(), `${kind}: not reproducible`);
    assert(new Set(fens).size === 40, `${kind}: duplicates`);
    for (const fen of fens) {
      const chess = new Chess(fen);
      const pieces = chess.board().flat().filter(Boolean).map((sq) => `${sq.color}${sq.type}`).sort();
      assert(pieces.join() === ['bk', 'wk', `w${piece}`].sort().join(), `${fen}: pieces ${pieces}`);
      assert(chess.turn() === 'w', `${fen}: White must move`);
      assert(!new Chess(fen.replace(' w ', ' b ')).inCheck(), `${fen}: black king in check`);
      const moves = chess.moves({ verbose: true });
      assert(moves.length > 0, `${fen}: stalemate`);
      for (const m of moves) {
        chess.move(m);
        assert(!chess.isCheckmate(), `${fen}: mate in one with ${m.san}`);
        chess.undo();
      }
    }
  }
});

check('a flag against a side that cannot mate draws', () => {
  const cases = [
    ['8/8/8/4k3/8/8/8/4K3 w - - 0 1', 'w', false],
    ['8/8/8/4k3/8/8/8/3NK3 w - - 0 1', 'w', false],
    ['8/8/8/4k3/8/8/8/2BBK3 w - - 0 1', 'w', true],
    ['8/8/8/4k3/8/8/P7/4K3 w - - 0 1', 'w', true],
    ['8/8/8/4k3/8/8/8/R3K3 w - - 0 1', 'b', false],
  ];
  for (const [fen, colour, expected] of cases) assert(canMate(new Chess(fen), colour) === expected, `${fen} ${colour}`);
});

check('xboard level command', () => {
  for (const [tc, text] of [[{ base: 10, inc: 0.1 }, 'level 0 0:10 0.1'], [{ base: 90, inc: 2 }, 'level 0 1:30 2'], [{ base: 300, inc: 0 }, 'level 0 5:00 0']]) {
    assert(cecpLevel(tc) === text, `${cecpLevel(tc)} for ${JSON.stringify(tc)}`);
  }
});

check('edit mode sets up the FEN it is given, or refuses', () => {
  for (const fen of ['8/8/8/4k3/8/8/8/R4K2 w - - 0 1', 'r3k3/8/8/8/8/8/5P2/4K2R b Kq - 3 40']) {
    const lines = editCommands(fen);
    const blackToMove = fen.split(' ')[1] === 'b';
    assert(lines[0] === (blackToMove ? 'a2a3' : 'edit') && lines.at(-1) === '.', lines.join(' '));
    // Replay the commands on an empty board.
    const board = new Chess();
    board.clear();
    let color = 'w';
    for (const line of lines.slice(blackToMove ? 3 : 2, -1)) {
      if (line === 'c') color = 'b';
      else board.put({ type: line[0].toLowerCase(), color }, line.slice(1));
    }
    assert(board.fen().split(' ')[0] === fen.split(' ')[0], `${board.fen()} from ${fen}`);
  }
  assert(editCommands('r3k3/8/8/8/8/8/8/4K2R w - - 0 1') === null, 'castling rights the edit would imply');
  assert(editCommands('4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2') === null, 'an en-passant square');
});

// --- Whole runs between fake engines -----------------------------------------

const fake = path.join(here, 'fakeengine.mjs');
const runner = path.join(here, 'strength.mjs');

// Runs strength.mjs; returns its exit status, output and summary.json.
function run(args) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'strength-selftest-'));
  const r = spawnSync(process.execPath, [runner, '--engine', fake, '--opponent', 'murtlex', '--opponent-engine', fake, '--out', out, ...args], { encoding: 'utf8', timeout: 120000 });
  const file = path.join(out, 'summary.json');
  const summary = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
  const pgn = fs.existsSync(path.join(out, 'games.pgn')) ? fs.readFileSync(path.join(out, 'games.pgn'), 'utf8') : '';
  fs.rmSync(out, { recursive: true, force: true });
  return { status: r.status, stdout: r.stdout + r.stderr, summary, pgn };
}

const results = (s) => s.perGame.map((g) => g.result).join(' ');

const RUNS = [
  {
    name: "murtlex's illegal move loses and fails the run",
    args: ['--games', '2', '--engine-arg', '--illegal-at', '--engine-arg', '2'],
    status: 1,
    expect: (s) => s.faults.murtlex.illegal === 2 && results(s) === '0-1 1-0' && s.murtlex.losses === 2,
  },
  {
    name: "the opponent's illegal move is its forfeit",
    args: ['--games', '2', '--opponent-arg', '--illegal-at', '--opponent-arg', '1'],
    status: 0,
    expect: (s) => s.faults.opponent.illegal === 2 && s.murtlex.wins === 2 && s.elo.unbounded === 'above',
  },
  {
    name: 'a flag on the clock, with the move arriving too late',
    args: ['--games', '2', '--tc', '1+0', '--engine-arg', '--slow-at', '--engine-arg', '2', '--engine-arg', '1.5'],
    status: 1,
    expect: (s) => s.faults.murtlex.flag === 2 && s.murtlex.losses === 2 && s.perGame.every((g) => g.termination.startsWith('time forfeit by murtlex')),
  },
  {
    name: 'a side on a fixed depth is not on the clock, but may hang',
    args: ['--games', '1', '--tc', '1+0', '--depth', '3', '--move-timeout', '1', '--engine-arg', '--slow-at', '--engine-arg', '2', '--engine-arg', '5'],
    status: 1,
    expect: (s) => s.faults.murtlex.hang === 1 && s.perGame[0].termination === 'hang by murtlex(white)',
  },
  {
    name: 'an opponent dying at the start voids the game, four times over',
    args: ['--games', '1', '--opponent-arg', '--crash-at', '--opponent-arg', '0'],
    status: 0,
    expect: (s) => s.voidReplays === 3 && s.unplayedVoid === 1 && s.scoredGames === 0,
  },
  {
    name: 'an opponent dying mid-game loses it',
    args: ['--games', '1', '--opponent-arg', '--crash-at', '--opponent-arg', '3'],
    status: 0,
    expect: (s) => s.faults.opponent.crash === 1 && s.murtlex.wins === 1 && s.voidReplays === 0,
  },
  {
    name: 'murtlex over xboard; the ply cap draws',
    args: ['--games', '2', '--murtlex-protocol', 'cecp', '--max-plies', '30'],
    status: 0,
    expect: (s) => s.murtlex.draws === 2 && s.elo.difference === 0 && s.perGame.every((g) => g.plies <= 30) &&
      s.murtlexTime.clockedMoves > 0 && s.murtlexTime.medianFractionOfClock > 0,
  },
];

for (const r of RUNS) {
  check(r.name, () => {
    const got = run(r.args);
    assert(got.summary, `no summary.json; output:\n${got.stdout}`);
    assert(got.status === r.status, `exit status ${got.status}, expected ${r.status}; output:\n${got.stdout}`);
    assert(r.expect(got.summary), `summary does not match; output:\n${got.stdout}`);
    const tags = got.pgn.match(/^\[Result "/gm) ?? [];
    assert(tags.length === got.summary.perGame.length + got.summary.voidReplays, `${tags.length} PGN games`);
  });
}

check('a FEN file: murtlex on the side asked, its mates counted with their plies', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strength-fens-'));
  const file = path.join(dir, 'f.fen');
  // White mates in one in each (the fake takes a mate in one).
  fs.writeFileSync(file, '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n7k/8/6K1/8/8/8/8/Q7 w - - 0 1 # queen mates\n');
  const got = run(['--fen-file', file, '--murtlex-side', 'white']);
  fs.rmSync(dir, { recursive: true, force: true });
  assert(got.summary && got.summary.scoredGames === 2, `output:\n${got.stdout}`);
  assert(got.summary.perGame.every((g) => g.white === 'murtlex'), 'murtlex plays White');
  assert(got.summary.matesByMurtlex.map((m) => `${m.game}:${m.plies}`).join(' ') === '1:1 2:1', JSON.stringify(got.summary.matesByMurtlex));
  assert(got.stdout.includes('murtlex mated in 2 of 2 games: game 1 in 1 plies, game 2 in 1 plies'), got.stdout);
  assert(/\[FEN "6k1\/5ppp/.test(got.pgn) && /\[Opening "queen mates"\]/.test(got.pgn), 'the PGN names its start positions');
});

console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
