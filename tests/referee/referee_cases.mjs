#!/usr/bin/env node
// The CECP referee's own cases: sessions the fuzzer met, each a list of
// lines sent ("> text") and lines the engine wrote ("< text") in the order
// they happened, and whether the referee must find a fault in them. A
// referee that rejects a sound engine sinks the soak; one that accepts a
// wrong reply hides a fault.
// Usage: node referee_cases.mjs   (exit status 0 when every case holds)
import { Referee } from './cecpreferee.mjs';

const OPENING = ['> xboard', '> protover 2', '< feature ping=1 setboard=1 usermove=1 done=1', '> new', '> sd 3',
  '> playother', '> ping 1', '< pong 1', '> usermove e1g1'];
// While the engine (Black) thinks on its reply to d2d3 it reads "go" (to
// run after its move), "?", "undo" and "ping 2" at once.
const QUEUED_GO_THEN_MOVE_NOW = [...OPENING, '> d2d3', '> go', '> ?', '> undo', '> ping 2',
  '< Illegal move: e1g1'];

const CASES = [
  {
    name: 'a "?" read during the search moves it; the queued "go" starts a search that "undo" drops',
    lines: [...QUEUED_GO_THEN_MOVE_NOW, '< move a7a5', '< pong 2'],
    fault: false,
  },
  {
    name: 'after "?" the move comes before a later pong',
    lines: [...QUEUED_GO_THEN_MOVE_NOW, '< pong 2'],
    fault: true,
  },
  {
    name: 'an illegal reply',
    lines: [...QUEUED_GO_THEN_MOVE_NOW, '< move a7a4'],
    fault: true,
  },
];

let failed = 0;
for (const c of CASES) {
  const referee = new Referee({ checkMates: false });
  let finding = null;
  for (const line of c.lines) {
    if (line.startsWith('> ')) referee.send(line.slice(2));
    else finding = finding ?? referee.observe(line.slice(2));
  }
  const ok = Boolean(finding) === c.fault && !referee.lost;
  if (!ok) failed++;
  const detail = finding ? `finding: ${finding.line} (expected: ${finding.expected.join(' | ')})` : 'no finding';
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${c.name}: ${detail}`);
}
console.log(`referee cases: ${CASES.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
