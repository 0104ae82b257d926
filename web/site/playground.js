// The playground page: the editor, the examples, runs in a worker with their output as
// it comes, the analysis of the script as it is typed in another, stepping through the
// run in a third, and the script kept in the address (#s= and its UTF-8 bytes in
// base64url, then &step= and the step shown while stepping).
import {
  createEditor, linesInView, moveToLine, replaceText, showCurrentLine, showFindings, showLineNotes,
} from './editor.js';

const element = (id) => document.getElementById(id);
const examples = element('examples');
const exampleDescription = element('example-description');
const runButton = element('run');
const stopButton = element('stop');
const copyLinkButton = element('copy-link');
const copyNote = element('copy-note');
const stdoutView = element('stdout');
const stderrView = element('stderr');
const stderrBox = element('stderr-box');
const statusView = element('status');
const timingView = element('timing');
const problemsView = element('problems');
const hiddenView = element('hidden-kinds');
const errorNote = element('error-note');
const cutNote = element('cut-note');

const playgroundName = 'playground.tnx';
const typingPause = 600; // milliseconds after the last key before the script runs
const analysisPause = 20; // milliseconds after the last key before it is analysed
const encoder = new TextEncoder();

function showNotice(text) {
  errorNote.hidden = false;
  errorNote.textContent = text;
}

// --- The address -------------------------------------------------------------------

function toBase64Url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// The step that the address asks for, or null.
function stepInAddress() {
  const found = /&step=(\d+)/.exec(location.hash);
  return found ? Number(found[1]) : null;
}

// The script's bytes in the address, or null when it holds none that decode.
function scriptInAddress() {
  const found = /^#s=([A-Za-z0-9_-]*)/.exec(location.hash);
  if (!found) return null;
  try {
    return fromBase64Url(found[1]);
  } catch {
    return null;
  }
}

// --- The editor --------------------------------------------------------------------

let typingTimer = 0;
let analysisTimer = 0;

const editor = createEditor({
  parent: element('editor'),
  onChange: () => {
    endStepping();
    selectExampleOfText();
    clearTimeout(typingTimer);
    typingTimer = setTimeout(run, typingPause);
    newVersion();
    clearTimeout(analysisTimer);
    analysisTimer = setTimeout(analyse, analysisPause);
  },
  onRun: () => run(),
  onView: (first, last) => requestNotes(first, last),
  hover: (view, position) => hoverAt(view, position),
});

const editorText = () => editor.state.doc.toString();

// A link's bytes run as they are while the editor holds them unchanged: the editor
// turns CRs into line breaks and cannot hold bytes that are not UTF-8.
let linkBytes = null;
let linkText = '';

function setScript(text) {
  replaceText(editor, text);
  linkBytes = null;
}

function openLink(bytes) {
  replaceText(editor, new TextDecoder('utf-8').decode(bytes));
  linkBytes = bytes;
  linkText = editorText();
}

function scriptBytes() {
  const text = editorText();
  return linkBytes !== null && text === linkText ? linkBytes : encoder.encode(text);
}

const addressOfScript = () => `#s=${toBase64Url(scriptBytes())}${stepping ? `&step=${stepping.at}` : ''}`;

function keepInAddress() {
  history.replaceState(null, '', addressOfScript());
}

// --- The analysis ------------------------------------------------------------------

const analyser = new Worker('analysis-worker.js');
// Each change of the text, or of the kinds hidden, makes a new version; what the
// analysis says belongs to the version it was asked for, and shows only while current.
let textVersion = 0;
let analysedVersion = -1;
let analysisInFlight = false;

// What is shown belongs to an older version until the analysis of this one arrives.
function newVersion() {
  textVersion++;
  element('editor').dataset.analysis = 'pending';
}

// One analysis at a time: keys typed while one runs are analysed together after it.
function analyse() {
  clearTimeout(analysisTimer);
  analysisTimer = 0;
  requestAnalysis();
}

function requestAnalysis() {
  if (analysisInFlight) return;
  analysisInFlight = true;
  // The notes of the lines in view come with the answer, saving a round trip.
  const [first, last] = linesInView(editor);
  analyser.postMessage({
    type: 'analyse', version: textVersion, text: editorText(), disabled: [...hiddenKinds], first, last,
  });
}

// The kinds of warnings, notes and hints left out, by name; kept in this browser.
const hiddenKinds = new Set(readHiddenKinds());

function readHiddenKinds() {
  try {
    return JSON.parse(localStorage.getItem('tarnix-hidden-kinds') ?? '[]');
  } catch {
    return []; // storage refused (a private window) or spoiled: hide nothing
  }
}

function setKindHidden(name, hidden) {
  if (hidden) hiddenKinds.add(name);
  else hiddenKinds.delete(name);
  try {
    localStorage.setItem('tarnix-hidden-kinds', JSON.stringify([...hiddenKinds]));
  } catch {
    // Then the choice lasts as long as the page.
  }
  newVersion();
  analyse();
}

function button(text, title, onClick) {
  const made = document.createElement('button');
  made.type = 'button';
  made.className = 'small';
  made.textContent = text;
  made.title = title;
  made.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick();
  });
  return made;
}

// A finding as the list and the editor's tooltip show it: the analysis's message as it
// comes, with the name that Hide goes by.
function findingText(finding) {
  return finding.name ? `${finding.message} [${finding.name}]` : finding.message;
}

// The list shows this many findings; the editor marks them all.
const listedFindings = 500;

function showProblems(findings) {
  const items = findings.slice(0, listedFindings).map((finding) => {
    const item = document.createElement('li');
    item.dataset.line = String(finding.line);
    item.dataset.severity = finding.severity;
    item.tabIndex = 0;
    const place = document.createElement('span');
    place.className = 'place';
    place.textContent = `Line ${finding.line}`;
    const message = document.createElement('span');
    message.className = 'message';
    message.textContent = findingText(finding);
    item.append(place, `: ${finding.severity}: `, message);
    if (finding.severity !== 'error') {
      item.append(' ', button('Hide', `Hide every ${finding.name}`, () => setKindHidden(finding.name, true)));
    }
    const go = () => moveToLine(editor, finding.line);
    item.addEventListener('click', go);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') go();
    });
    return item;
  });
  if (findings.length > listedFindings) {
    const more = document.createElement('li');
    more.className = 'more';
    more.textContent = `and ${findings.length - listedFindings} more, marked in the script`;
    items.push(more);
  }
  problemsView.replaceChildren(...items);
  hiddenView.replaceChildren(...(hiddenKinds.size ? ['Hidden: '] : []),
    ...[...hiddenKinds].map((name) => button(`${name} ✕`, `Show ${name} again`, () => setKindHidden(name, false))));
}


function onAnalysis(message) {
  analysisInFlight = false;
  if (message.version !== textVersion) {
    // Typed while it ran: ask again now, unless the pause after typing will.
    if (!analysisTimer) requestAnalysis();
    return;
  }
  analysedVersion = message.version;
  const doc = editor.state.doc;
  const marked = message.findings
    .filter((finding) => finding.line >= 1 && finding.line <= doc.lines)
    .map((finding) => {
      const line = doc.line(finding.line);
      return {
        from: line.from + Math.min(finding.from, line.length),
        to: line.from + Math.min(finding.to, line.length),
        severity: finding.severity,
        message: findingText(finding),
      };
    });
  showFindings(editor, marked);
  showProblems(message.findings);
  lineNotes = new Map();
  onNotes(message);
}

// The notes of the lines in view, asked for when an analysis arrives and when the
// editor scrolls; they belong to the analysis of their version only.
let lineNotes = new Map();

function requestNotes(first, last) {
  if (analysedVersion !== textVersion) return;
  analyser.postMessage({ type: 'notes', version: analysedVersion, first, last });
}

function onNotes(message) {
  if (message.version !== analysedVersion) return;
  for (const note of message.notes) lineNotes.set(note.line, note);
  showLineNotes(editor, lineNotes);
  if (analysedVersion === textVersion) element('editor').dataset.analysis = 'current';
}

const pendingHovers = new Map();
let hoverId = 0;

// The analysis's hover text at `position`, for the editor's tooltip.
function hoverAt(view, position) {
  if (analysedVersion !== textVersion) return Promise.resolve(null);
  const line = view.state.doc.lineAt(position);
  const id = ++hoverId;
  analyser.postMessage({ type: 'hover', id, line: line.number, column: position - line.from });
  return new Promise((resolve) => pendingHovers.set(id, resolve)).then((found) =>
    found && { text: found.text, from: line.from + found.from, to: line.from + found.to });
}

analyser.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'analysis') {
    onAnalysis(message);
  } else if (message.type === 'notes') {
    onNotes(message);
  } else if (message.type === 'failed') {
    showNotice(message.message);
  } else if (message.type === 'hover') {
    pendingHovers.get(message.id)?.(message.found);
    pendingHovers.delete(message.id);
  }
};
analyser.onerror = (event) => showNotice(`The analysis stopped: ${event.message}`);

// --- Runs --------------------------------------------------------------------------

let worker = null;
let running = false;

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => finish(`failed: ${event.message}`);
}

function scriptName() {
  return examples.value || playgroundName;
}

// Standard output as it comes: its first MiB is shown, drawn once a frame however many
// chunks came, and the rest only counted.
const shownBytes = 1 << 20;
let stdoutDecoder = new TextDecoder('utf-8');
let stdoutLength = 0;
let stdoutShown = 0;
let stdoutPending = '';
let drawScheduled = false;

function drawOutput() {
  drawScheduled = false;
  if (stdoutPending) stdoutView.append(stdoutPending);
  stdoutPending = '';
}

function takeOutput(bytes, length) {
  stdoutLength += length;
  stdoutShown += bytes.length;
  stdoutPending += stdoutDecoder.decode(bytes, { stream: true });
  if (!drawScheduled) {
    drawScheduled = true;
    requestAnimationFrame(drawOutput);
  }
}

// A count of bytes as people read it: 512 bytes, 3.5 KiB, 12 MiB, 1.2 GiB.
function sizeText(bytes) {
  const units = ['KiB', 'MiB', 'GiB'];
  if (bytes < 1024) return bytes === 1 ? '1 byte' : `${bytes} bytes`;
  let size = bytes / 1024;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit++;
  }
  return `${size >= 100 ? Math.round(size) : Number(size.toFixed(1))} ${units[unit]}`;
}

// Says how much of each stream is shown once any of it is cut, as soon as cutting
// starts, with the exact counts in its title. `stderr` is the finished run's, or null.
function showCutNote(stderr, finished) {
  const cut = [];
  const exact = [];
  if (stdoutLength > stdoutShown) {
    cut.push(finished
      ? `the first ${sizeText(stdoutShown)} of standard output's ${sizeText(stdoutLength)}`
      : `the first ${sizeText(stdoutShown)} of standard output (${sizeText(stdoutLength)} so far)`);
    exact.push(`standard output: the first ${stdoutShown} of ${stdoutLength} bytes`);
  }
  if (stderr && stderr.length > stderr.bytes.length) {
    cut.push(`the first ${sizeText(stderr.bytes.length)} of standard error's ${sizeText(stderr.length)}`);
    exact.push(`standard error: the first ${stderr.bytes.length} of ${stderr.length} bytes`);
  }
  cutNote.hidden = cut.length === 0;
  cutNote.textContent = cut.length ? `Shown: ${cut.join('; ')}; the rest ${finished ? 'was' : 'is'} cut.` : '';
  cutNote.title = exact.join('; ');
}

function clearOutput() {
  stdoutDecoder = new TextDecoder('utf-8');
  stdoutLength = 0;
  stdoutShown = 0;
  stdoutPending = '';
  stdoutView.textContent = '';
  stderrView.textContent = '';
  stderrBox.hidden = true;
  showCutNote(null, false);
}

// What was printed so far stays, with the decoder's last bytes, when a run ends.
function endOutput() {
  stdoutPending += stdoutDecoder.decode();
  drawOutput();
  showCutNote(null, true);
}

// While a run goes on, the status says for how long and how much it has printed.
const progressInterval = 200; // milliseconds
let runStarted = 0;
let progressTimer = 0;

const secondsSince = (start) => `${((performance.now() - start) / 1000).toFixed(1)} s`;

function showProgress() {
  statusView.textContent = `running: ${secondsSince(runStarted)}, ${sizeText(stdoutLength)} printed`;
  if (stdoutLength > stdoutShown) showCutNote(null, false);
}

function run() {
  clearTimeout(typingTimer);
  endStepping();
  keepInAddress();
  if (running) {
    worker.terminate();
    startWorker();
  }
  running = true;
  stopButton.disabled = false;
  clearOutput();
  timingView.textContent = '';
  runStarted = performance.now();
  clearInterval(progressTimer);
  progressTimer = setInterval(showProgress, progressInterval);
  showProgress();
  worker.postMessage({ type: 'run', name: scriptName(), script: scriptBytes() });
}

function finish(statusText) {
  running = false;
  clearInterval(progressTimer);
  stopButton.disabled = true;
  statusView.textContent = statusText;
}

function stop() {
  if (!running) return;
  worker.terminate();
  startWorker();
  endOutput();
  timingView.textContent = `after ${secondsSince(runStarted)}`;
  finish(`stopped, ${sizeText(stdoutLength)} printed`);
}

function onWorkerMessage(message) {
  if (message.type === 'ready') {
    // Only the first worker's readiness is news; later ones replace a stopped run's.
    if (statusView.textContent === 'loading…') statusView.textContent = 'ready';
  } else if (message.type === 'output') {
    takeOutput(message.bytes, message.length);
  } else if (message.type === 'done') {
    endOutput();
    stderrView.textContent = new TextDecoder('utf-8').decode(message.stderr.bytes);
    stderrBox.hidden = message.stderr.length === 0;
    showCutNote(message.stderr, true);
    timingView.textContent = `${message.milliseconds.toFixed(1)} ms`;
    finish(`exit status ${message.status}`);
  } else if (message.type === 'failed') {
    endOutput();
    finish(message.message);
  }
}

// --- Stepping ----------------------------------------------------------------------

// The run taken one command at a time, in a worker of its own. Every state reached is
// kept (a step is a few numbers), so that Step back and the slider move through the steps
// taken without running again; Step past the last one asks the worker for the next.
const stepButton = element('step');
const backButton = element('back');
const timeline = element('timeline');
const stepState = element('step-state');
const longestLinkStep = 100000; // a link asking for more steps is taken this far

let stepper = null;
// While stepping: { states, at, kept, keptLength, waiting }: the states reached, the one
// shown, the output kept (its first MiB), and whether the worker is taking a step.
let stepping = null;

// Starts stepping the script in the editor, shown after `count` steps.
function startStepping(count) {
  if (running) stop();
  clearTimeout(typingTimer);
  stepper = new Worker('worker.js');
  stepper.onmessage = (event) => onStepperMessage(event.data);
  stepper.onerror = (event) => showNotice(`The stepping stopped: ${event.message}`);
  stepping = { states: [], at: 0, kept: new Uint8Array(shownBytes), keptLength: 0, waiting: true };
  stepper.postMessage({ type: 'step-start', name: scriptName(), script: scriptBytes() });
  if (count > 0) stepper.postMessage({ type: 'step', count });
}

function endStepping() {
  if (!stepping) return;
  stepper.terminate();
  stepper = null;
  stepping = null;
  showCurrentLine(editor, 0);
  stepState.textContent = '';
  timeline.max = '0';
  timeline.disabled = true;
  backButton.disabled = true;
  stepButton.disabled = false;
}

function onStepperMessage(message) {
  if (message.type === 'output') {
    stepping.kept.set(message.bytes, stepping.keptLength);
    stepping.keptLength += message.bytes.length;
  } else if (message.type === 'stepped') {
    stepping.states.push(...message.states);
    stepping.at = stepping.states.length - 1;
    stepping.waiting = false;
    showStep();
  } else if (message.type === 'failed') {
    showNotice(message.message);
  }
}

const finishedAt = (state) => state.ended || state.report !== null;

function stepForward() {
  if (!stepping) {
    startStepping(0);
  } else if (stepping.waiting) {
    // The step asked for comes; a press meanwhile is not another.
  } else if (stepping.at < stepping.states.length - 1) {
    stepping.at++;
    showStep();
  } else if (!finishedAt(stepping.states[stepping.at])) {
    stepping.waiting = true;
    stepButton.disabled = true;
    stepper.postMessage({ type: 'step', count: 1 });
  }
}

function stepBack() {
  if (stepping && stepping.at > 0) {
    stepping.at--;
    showStep();
  }
}

// Shows the step `stepping.at`: its line marked, the loop counter, and the output as
// it stood then.
function showStep() {
  const { states, at } = stepping;
  const state = states[at];
  const last = states.length - 1;
  timeline.max = String(last);
  timeline.value = String(at);
  timeline.disabled = last === 0;
  backButton.disabled = at === 0;
  stepButton.disabled = stepping.waiting || (at === last && finishedAt(state));
  showCurrentLine(editor, state.report !== null ? state.errorLine : state.line);
  stdoutLength = state.printed;
  stdoutShown = Math.min(state.printed, stepping.keptLength);
  stdoutView.textContent = new TextDecoder('utf-8').decode(stepping.kept.subarray(0, stdoutShown));
  stderrView.textContent = state.report ?? '';
  stderrBox.hidden = state.report === null;
  showCutNote(null, finishedAt(state));
  const where = state.ended ? 'the run has ended'
    : state.report !== null ? `the run fails on line ${state.errorLine}` : `next: line ${state.line}`;
  const pause = state.pause ? ` ran a STUN of ${state.pause} s (not waited for)` : '';
  statusView.textContent = `step ${at} of ${last}`;
  timingView.textContent = '';
  stepState.textContent = `Step ${at}${pause}; ${where}; loop counter ${state.loopCounter}.`;
  keepInAddress();
}

// --- Copy link ---------------------------------------------------------------------

async function copyLink() {
  keepInAddress();
  try {
    await navigator.clipboard.writeText(location.href);
    copyNote.textContent = 'Link copied';
  } catch {
    // Without clipboard access the link is at least in the address bar.
    copyNote.textContent = 'The address bar holds the link';
  }
}

// --- The examples ------------------------------------------------------------------

const exampleTexts = new Map();
const exampleDescriptions = new Map();

async function fetchExample(name) {
  const response = await fetch(`examples/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`examples/${name}: ${response.status}`);
  return new TextDecoder('utf-8').decode(await response.arrayBuffer());
}

async function loadExamples() {
  const response = await fetch('examples/index.json');
  if (!response.ok) throw new Error(`examples/index.json: ${response.status}`);
  const list = await response.json();
  const texts = await Promise.all(list.map(({ name }) => fetchExample(name)));
  list.forEach(({ name, description }, index) => {
    const option = new Option(name, name);
    option.title = description;
    examples.add(option);
    exampleTexts.set(name, texts[index]);
    exampleDescriptions.set(name, description);
  });
}

// The menu shows the example whose text the editor holds, and the banner names its
// file; any other text runs as the playground's own script.
function selectExampleOfText() {
  const length = editor.state.doc.length;
  let text = null; // made only when an example is as long, so that typing stays cheap
  examples.value = '';
  for (const [name, exampleText] of exampleTexts) {
    if (exampleText.length !== length) continue;
    text ??= editorText();
    if (exampleText === text) examples.value = name;
  }
  exampleDescription.textContent = exampleDescriptions.get(examples.value) ?? '';
}

// Choosing an example is a step in the browser's history: the entry before it keeps the
// script it replaced, which Back restores.
examples.addEventListener('change', () => {
  if (!examples.value) return;
  keepInAddress();
  setScript(exampleTexts.get(examples.value));
  history.pushState(null, '', addressOfScript());
  selectExampleOfText();
  run();
});

// --- Wiring ------------------------------------------------------------------------

runButton.addEventListener('click', run);
stopButton.addEventListener('click', stop);
stepButton.addEventListener('click', stepForward);
backButton.addEventListener('click', stepBack);
timeline.addEventListener('input', () => {
  stepping.at = Number(timeline.value);
  showStep();
});
copyLinkButton.addEventListener('click', copyLink);
document.addEventListener('keydown', (event) => {
  if ((event.ctrlKey || event.metaKey) && event.key === 'Enter') {
    event.preventDefault();
    run();
  }
});
window.addEventListener('hashchange', () => {
  const bytes = scriptInAddress();
  if (bytes !== null && toBase64Url(bytes) !== toBase64Url(scriptBytes())) {
    openLink(bytes);
    selectExampleOfText();
    run();
  }
});

async function start() {
  startWorker();
  let examplesLoaded = true;
  try {
    await loadExamples();
  } catch (error) {
    examplesLoaded = false;
    showNotice(`The examples did not load: ${error.message}`);
  }
  const shared = scriptInAddress();
  if (shared !== null) {
    openLink(shared);
  } else if (examplesLoaded && exampleTexts.has('hello.tnx')) {
    setScript(exampleTexts.get('hello.tnx'));
  }
  selectExampleOfText();
  analyse();
  const step = shared !== null ? stepInAddress() : null;
  if (step === null) run();
  else startStepping(Math.min(step, longestLinkStep));
}

start();
