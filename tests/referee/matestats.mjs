#!/usr/bin/env node
// How one player of refereed games (match.mjs's games.pgn) handles mates:
// its results, the games it won and lost by mate, and, over all its moves,
// how often it took a mate in one it had and how often it kept out of a
// mate in one it could have walked into.
//
// Usage: node matestats.mjs [--player NAME] PGN...
//   --player NAME   the player counted (default murtlex)
// One line per file, then the totals:
//   games  W D L   games, won, drawn, lost (a fault or an unfinished game
//                  counts in games only)
//   faults own/other   games the runner ended on a fault of this player,
//                  and on one of its opponent or of the runner (void
//                  games: e.g. an opponent that never started)
//   mates  given/received   games won and lost by checkmate
//   in one taken/missed     moves where it had a mate in one: it mated, or
//                           played something else
//   allowed avoided/walked  moves where some move would have let the
//                           opponent mate in one and one would not: it
//                           chose one that does not, or one that does
import fs from 'node:fs';
import { Chess } from 'chess.js';

// How the runner names a game it ended on a fault: "KIND by LABEL", the
// label a player's name and colour ("murtlex(white)") or "runner". Its
// result then only says who was at fault.
const FAULT_RE = /^[a-z][a-z -]* by (\S+)$/;

function parseArgs(argv) {
  const opts = { player: 'murtlex', files: [] };
  for (let i = 2; i < argv.length; i++) {
    if (argv[i] === '--player') opts.player = argv[++i];
    else opts.files.push(argv[i]);
  }
  if (opts.files.length === 0) throw new Error('usage: matestats.mjs [--player NAME] PGN...');
  return opts;
}

// chess.js marks a mating move with "#" in its SAN.
const mates = (chess) => chess.moves({ verbose: true }).filter((mv) => mv.san.endsWith('#'));

// Whether the move lets the opponent mate at once.
function allowsMate(chess, mv) {
  chess.move(mv);
  const allowed = mates(chess).length > 0;
  chess.undo();
  return allowed;
}

function countGame(pgn, player, tally) {
  const game = new Chess();
  game.loadPgn(pgn);
  const headers = game.getHeaders();
  const side = headers.White === player ? 'w' : headers.Black === player ? 'b' : null;
  if (!side) return;
  tally.games++;
  const result = headers.Result;
  const won = side === 'w' ? '1-0' : '0-1';
  const lost = side === 'w' ? '0-1' : '1-0';
  const byMate = /checkmate/i.test(headers.Termination ?? '');
  const fault = FAULT_RE.exec(headers.Termination ?? '');
  if (fault && fault[1].startsWith(`${player}(`)) tally.ownFaults++;
  else if (fault) tally.otherFaults++;
  else if (result === won) tally.won++;
  else if (result === lost) tally.lost++;
  else if (result === '1/2-1/2') tally.drawn++;
  if (byMate && result === won) tally.matesGiven++;
  if (byMate && result === lost) tally.matesReceived++;
  // Replay the game from its start, judging each of the player's moves.
  const board = new Chess(headers.FEN ?? undefined);
  for (const played of game.history({ verbose: true })) {
    if (board.turn() === side) {
      const moves = board.moves({ verbose: true });
      const mating = moves.filter((mv) => mv.san.endsWith('#'));
      const same = (mv) => mv.from === played.from && mv.to === played.to && mv.promotion === played.promotion;
      if (mating.length > 0) {
        if (mating.some(same)) tally.mateTaken++;
        else tally.mateMissed++;
      } else {
        const unsafe = moves.filter((mv) => allowsMate(board, mv));
        if (unsafe.length > 0 && unsafe.length < moves.length) {
          if (unsafe.some(same)) tally.walkedIntoMate++;
          else tally.avoidedMate++;
        }
      }
    }
    board.move(played);
  }
}

function newTally() {
  return { games: 0, won: 0, drawn: 0, lost: 0, ownFaults: 0, otherFaults: 0, matesGiven: 0, matesReceived: 0, mateTaken: 0, mateMissed: 0, avoidedMate: 0, walkedIntoMate: 0 };
}

function line(name, t) {
  return `${name.padEnd(40)} ${String(t.games).padStart(5)} ${String(t.won).padStart(3)} ${String(t.drawn).padStart(3)} ${String(t.lost).padStart(3)}` +
    `   ${`${t.ownFaults}/${t.otherFaults}`.padStart(8)}   ${`${t.matesGiven}/${t.matesReceived}`.padStart(8)}   ${`${t.mateTaken}/${t.mateMissed}`.padStart(8)}   ${`${t.avoidedMate}/${t.walkedIntoMate}`.padStart(8)}`;
}

function main() {
  const opts = parseArgs(process.argv);
  const total = newTally();
  console.log(`${'file'.padEnd(40)} games   W   D   L   faults o/o   mates g/r   in one t/m   allowed a/w`);
  for (const file of opts.files) {
    const tally = newTally();
    const games = fs.readFileSync(file, 'utf8').split(/\n\s*\n(?=\[Event )/).filter((g) => g.trim() !== '');
    for (const pgn of games) countGame(pgn, opts.player, tally);
    for (const key of Object.keys(total)) total[key] += tally[key];
    console.log(line(file.length > 40 ? `...${file.slice(-37)}` : file, tally));
  }
  if (opts.files.length > 1) console.log(line('total', total));
}

main();
