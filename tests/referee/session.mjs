// Runs one scripted session with an engine and checks what it answers and
// when: lines sent, lines waited for (each within a time limit), the end
// of input, and the exit status. Prints the transcript with times.
//
// Usage: node session.mjs [--crlf] [--cwd DIR] SCRIPT -- COMMAND [ARG...]
//   --crlf     end every line sent with CR LF, as some GUIs on Windows do
//   --cwd DIR  run the engine there (default: a new temporary directory)
// SCRIPT, one step a line (blank lines and lines starting with # skipped):
//   > TEXT           send TEXT as a line
//   < SECONDS REGEX  wait at most SECONDS for an output line matching REGEX
//                    (after the line last matched); earlier lines are passed
//   ! SECONDS REGEX  within SECONDS no output line matches REGEX
//   sleep SECONDS    wait
//   close            end the input (close the engine's standard input)
//   exit SECONDS N   the engine exits with status N within SECONDS
// Exit status: 0 when every step held, 1 otherwise (the failed step named).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

function usage() {
  console.error('usage: node session.mjs [--crlf] [--cwd DIR] SCRIPT -- COMMAND [ARG...]');
  process.exit(2);
}

const argv = process.argv.slice(2);
let crlf = false;
let cwd = null;
while (argv.length > 0 && argv[0].startsWith('--') && argv[0] !== '--') {
  const option = argv.shift();
  if (option === '--crlf') crlf = true;
  else if (option === '--cwd') cwd = argv.shift();
  else usage();
}
const scriptPath = argv.shift();
if (!scriptPath || argv.shift() !== '--' || argv.length === 0) usage();
// A command given by a path is found from here, not from the engine's directory.
const command = argv[0].includes('/') ? path.resolve(argv[0]) : argv[0];
const args = argv.slice(1);
cwd ??= fs.mkdtempSync(path.join(os.tmpdir(), 'session-'));

const steps = fs.readFileSync(scriptPath, 'utf8').split('\n')
  .map((line) => line.replace(/\r$/, ''))
  .filter((line) => line.trim() !== '' && !line.startsWith('#'));

const started = Date.now();
const stamp = () => ((Date.now() - started) / 1000).toFixed(2).padStart(7);
const lines = [];
let exited = null;
let wake = () => {};

const engine = spawn(command, args, { cwd, stdio: ['pipe', 'pipe', 'inherit'] });
engine.stdin.on('error', () => {}); // an engine that has gone is reported by its exit
engine.on('error', (err) => { console.log(`${stamp()} spawn error: ${err.message}`); exited = { code: 127 }; wake(); });
engine.on('exit', (code, signal) => { setImmediate(() => { exited = { code, signal }; wake(); }); });
// readline takes CR LF and LF alike as the end of a line.
readline.createInterface({ input: engine.stdout }).on('line', (line) => {
  console.log(`${stamp()} < ${line}`);
  lines.push(line);
  wake();
});

// Resolves when something happens or the deadline passes.
function changed(deadline) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, Math.max(0, deadline - Date.now()));
    wake = () => { clearTimeout(timer); wake = () => {}; resolve(); };
  });
}

let seen = 0; // output lines already passed by the steps
async function waitForLine(seconds, pattern) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    while (seen < lines.length) if (pattern.test(lines[seen++])) return true;
    if (exited || Date.now() >= deadline) return false;
    await changed(deadline);
  }
}

async function noLine(seconds, pattern) {
  const deadline = Date.now() + seconds * 1000;
  let at = seen;
  for (;;) {
    while (at < lines.length) if (pattern.test(lines[at++])) return false;
    if (exited || Date.now() >= deadline) return true;
    await changed(deadline);
  }
}

async function waitForExit(seconds, status) {
  const deadline = Date.now() + seconds * 1000;
  while (!exited && Date.now() < deadline) await changed(deadline);
  if (!exited) return false;
  console.log(`${stamp()} exit ${exited.code}${exited.signal ? ` (${exited.signal})` : ''}`);
  return exited.code === status;
}

async function run(step) {
  let m;
  if ((m = /^> ?(.*)$/.exec(step))) {
    console.log(`${stamp()} > ${m[1]}`);
    if (!exited) engine.stdin.write(m[1] + (crlf ? '\r\n' : '\n'));
    return true;
  }
  if ((m = /^< (\S+) (.*)$/.exec(step))) return waitForLine(Number(m[1]), new RegExp(m[2]));
  if ((m = /^! (\S+) (.*)$/.exec(step))) return noLine(Number(m[1]), new RegExp(m[2]));
  if ((m = /^sleep (\S+)$/.exec(step))) {
    await new Promise((resolve) => setTimeout(resolve, Number(m[1]) * 1000));
    return true;
  }
  if (step === 'close') {
    console.log(`${stamp()} (end of input)`);
    engine.stdin.end();
    return true;
  }
  if ((m = /^exit (\S+) (\d+)$/.exec(step))) return waitForExit(Number(m[1]), Number(m[2]));
  throw new Error(`bad step: ${step}`);
}

let failed = null;
for (const step of steps) {
  if (!(await run(step))) {
    failed = step;
    break;
  }
}
if (failed) console.log(`${stamp()} FAILED at: ${failed}`);
if (!exited) engine.kill('SIGKILL');
process.exit(failed ? 1 : 0);
