#!/usr/bin/env node
// A stand-in engine for the strength runner's own tests: it speaks UCI or
// xboard (whichever the first line asks for) and, at once, mates in one
// where it can, else plays the first legal move chess.js lists, unless told
// to misbehave:
//   --illegal-at N   its Nth move is one the rules refuse
//   --slow-at N S    it sleeps S seconds before its Nth move
//   --crash-at N     it exits with status 3 when asked for its Nth move
//                    (0: right after the handshake)
// Other arguments (--uci, --cecp) are ignored.
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';

const args = process.argv.slice(2);
const at = (flag) => {
  const i = args.indexOf(flag);
  return i < 0 ? null : args.slice(i + 1, i + 3).map(Number);
};
const illegalAt = at('--illegal-at')?.[0] ?? null;
const [slowAt, slowSeconds] = at('--slow-at') ?? [null, 0];
const crashAt = at('--crash-at')?.[0] ?? null;

let chess = new Chess();
let asked = 0;
const out = (line) => process.stdout.write(`${line}\n`);
const sleep = (s) => new Promise((resolve) => { setTimeout(resolve, s * 1000); });

function play(text) {
  chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
}

// The move to answer with, after any misbehaviour asked for.
async function choose() {
  asked++;
  if (crashAt === asked) process.exit(3);
  if (slowAt === asked) await sleep(slowSeconds);
  if (illegalAt === asked) {
    // A well-formed move from an empty square.
    const empty = chess.board().flat().findIndex((sq) => sq === null);
    const from = `${'abcdefgh'[empty % 8]}${8 - Math.floor(empty / 8)}`;
    return `${from}${from[1] === '4' ? from[0] + '5' : from[0] + '4'}`;
  }
  const moves = chess.moves({ verbose: true });
  return (moves.find((m) => m.san.endsWith('#')) ?? moves[0]).lan;
}

// Lines are handled one after another, so a slow move holds the rest.
const queue = [];
let busy = false;
async function pump() {
  if (busy) return;
  busy = true;
  while (queue.length > 0) await handle(queue.shift());
  busy = false;
}

let uciMode = false;

async function handle(line) {
  const [word, ...rest] = line.trim().split(/\s+/);
  switch (word) {
    // UCI
    case 'uci':
      uciMode = true;
      out('id name fakeengine');
      out('option name Hash type spin default 1 min 1 max 16');
      out('uciok');
      if (crashAt === 0) process.exit(3);
      break;
    case 'isready': out('readyok'); break;
    case 'position': {
      const movesAt = rest.indexOf('moves');
      const setup = movesAt < 0 ? rest : rest.slice(0, movesAt);
      chess = new Chess(setup[0] === 'startpos' ? undefined : setup.slice(1).join(' '));
      if (movesAt >= 0) for (const m of rest.slice(movesAt + 1)) play(m);
      break;
    }
    case 'go': {
      const move = await choose();
      if (uciMode) {
        out(`bestmove ${move}`);
      } else {
        // In xboard its own move goes on its board.
        play(move);
        out(`move ${move}`);
      }
      break;
    }
    // xboard
    case 'protover':
      out('feature ping=1 setboard=1 usermove=1 myname="fakeengine" done=1');
      if (crashAt === 0) process.exit(3);
      break;
    case 'new': chess = new Chess(); break;
    case 'setboard': chess = new Chess(rest.join(' ')); break;
    case 'usermove': play(rest[0]); break;
    case 'ping': out(`pong ${rest[0]}`); break;
    case 'quit': process.exit(0); break;
    default: break;
  }
}

createInterface({ input: process.stdin }).on('line', (line) => {
  queue.push(line);
  pump();
});
