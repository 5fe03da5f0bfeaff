// Checks murtlex-tool perft against chess.js, an independent rules library,
// on positions with promotions. The engine promotes to a queen only, so
// chess.js's under-promotions are left out of its count.
// usage: node perft_vs_chessjs.mjs MURTLEX_TOOL CHESS_JS_DIR
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, modulesDir] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modulesDir), 'noop.js'));
const { Chess } = require('chess.js');

const cases = [
  ['r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1', 3],
  ['rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8', 2],
  ['8/P6k/8/8/8/8/6Kp/8 w - - 0 1', 4],
  ['n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1', 3],
];

function count(game, depth) {
  if (depth === 0) return 1;
  let total = 0;
  for (const move of game.moves({ verbose: true })) {
    if (move.promotion && move.promotion !== 'q') continue;
    game.move(move);
    total += count(game, depth - 1);
    game.undo();
  }
  return total;
}

let failures = 0;
for (const [fen, depth] of cases) {
  const expected = count(new Chess(fen), depth);
  const out = execFileSync(tool, ['perft', fen, String(depth)], { encoding: 'utf8' }).trim().split('\n');
  const got = Number(out[out.length - 1]);
  const verdict = got === expected ? 'ok' : 'MISMATCH';
  if (got !== expected) failures++;
  console.log(`${verdict}: ${fen} depth ${depth}: murtlex ${got}, chess.js ${expected}`);
}
console.log(`${cases.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
