// Runs the playground's scripts off the page's thread, so that a long loop or a STUN
// blocks only this worker; the page ends a run that goes on too long by terminating it.
// The page's stepping has a worker of its own, which runs the script one step at a time.
'use strict';

importScripts('tarnix.js');

const module = loadTarnix();

// The page shows this much of standard output; more would only make it crawl, so the
// rest is counted and not sent.
const shownBytes = 1 << 20;

module.then(
  () => self.postMessage({ type: 'ready' }),
  (error) => self.postMessage({ type: 'failed', message: `The interpreter did not load: ${error}` }),
);

// What a run or a stepped run prints comes back as it goes, in messages { type:
// 'output', bytes, length }: the part of a chunk the page still shows, and the chunk's
// whole length.
let sent = 0;
function sendOutput(chunk) {
  const bytes = chunk.slice(0, Math.max(0, shownBytes - sent));
  sent += bytes.length;
  self.postMessage({ type: 'output', bytes, length: chunk.length }, [bytes.buffer]);
}

// A message { type: 'run', name, script: Uint8Array } runs the script as a file called
// name; its output comes as it goes, then { type: 'done' }.
function run(tarnix, { name, script }) {
  const started = performance.now();
  sent = 0;
  try {
    const result = tarnix.run(name, script, sendOutput);
    self.postMessage({
      type: 'done',
      stderr: { bytes: result.stderr.slice(0, shownBytes), length: result.stderr.length },
      status: result.status,
      milliseconds: performance.now() - started,
    });
  } catch (error) {
    self.postMessage({ type: 'failed', message: `The interpreter stopped: ${error}` });
  }
}

// { type: 'step-start', name, script } starts a stepped run of the script, and { type:
// 'step', count } takes count steps of it. Each answers with the output, then { type:
// 'stepped', states }: where the run stands (as the module's Stepper says it, the report
// decoded) before the first step, or after each step, with `printed`, the bytes printed
// by then.
let stepper = null;
let printed = 0;

function countOutput(chunk) {
  printed += chunk.length;
  sendOutput(chunk);
}

const decoder = new TextDecoder('utf-8');

function stateOf(state) {
  return { ...state, report: state.report && decoder.decode(state.report), printed };
}

function step(tarnix, message) {
  if (message.type === 'step-start') {
    stepper?.delete();
    sent = 0;
    printed = 0;
    stepper = new tarnix.Stepper(message.name, message.script, countOutput);
    self.postMessage({ type: 'stepped', states: [stateOf(stepper.state())] });
    return;
  }
  const states = [];
  for (let taken = 0; taken < message.count; taken++) {
    stepper.step();
    const state = stateOf(stepper.state());
    states.push(state);
    if (state.ended || state.report !== null) break;
  }
  self.postMessage({ type: 'stepped', states });
}

self.onmessage = async (event) => {
  const tarnix = await module.catch(() => null);
  if (tarnix === null) {
    self.postMessage({ type: 'failed', message: 'The interpreter did not load' });
  } else if (event.data.type === 'run') {
    run(tarnix, event.data);
  } else {
    step(tarnix, event.data);
  }
};
