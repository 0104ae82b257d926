// The playground page: an editor with highlighting, the examples, runs in a worker,
// and the script kept in the address (#s= and its UTF-8 bytes in base64url).
'use strict';

(() => {
  const element = (id) => document.getElementById(id);
  const editor = element('editor');
  const textarea = element('script');
  const highlight = element('highlight');
  const gutter = element('gutter');
  const examples = element('examples');
  const runButton = element('run');
  const stopButton = element('stop');
  const stdoutView = element('stdout');
  const stderrView = element('stderr');
  const statusView = element('status');
  const timingView = element('timing');
  const errorNote = element('error-note');
  const cutNote = element('cut-note');

  const playgroundName = 'playground.tnx';
  const typingPause = 600; // milliseconds after the last key before a script runs
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');

  // --- The address ---------------------------------------------------------------

  function toBase64Url(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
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

  function keepInAddress(text) {
    history.replaceState(null, '', `#s=${toBase64Url(encoder.encode(text))}`);
  }

  // --- The editor ----------------------------------------------------------------

  let errorLine = 0;
  let errorMessage = '';

  function render() {
    const lines = textarea.value.split('\n');
    highlight.innerHTML = lines
      .map((line, index) => {
        const number = index + 1;
        const marked = number === errorLine ? ' error' : '';
        return `<div class="line${marked}" data-line="${number}">${tarnixHighlight.lineToHtml(line)}</div>`;
      })
      .join('');
    gutter.innerHTML = lines
      .map((_, index) => {
        const number = index + 1;
        const marked = number === errorLine ? ' class="error"' : '';
        return `<div${marked}>${number}</div>`;
      })
      .join('');
    const marked = highlight.querySelector('.line.error');
    if (marked) marked.title = errorMessage;
    errorNote.hidden = errorLine === 0;
    errorNote.textContent = errorLine === 0 ? '' : `Line ${errorLine}: ${errorMessage}`;
  }

  function markError(error) {
    errorLine = error ? error.line : 0;
    errorMessage = error ? decoder.decode(error.message) : '';
    render();
  }

  // The textarea is as large as its text, so the editor around it scrolls; should the
  // browser scroll the textarea itself, the editor takes that over.
  textarea.addEventListener('scroll', () => {
    editor.scrollTop += textarea.scrollTop;
    editor.scrollLeft += textarea.scrollLeft;
    textarea.scrollTop = 0;
    textarea.scrollLeft = 0;
  });

  // A link's bytes run as they are while the editor holds them unchanged: a textarea
  // turns CRs into line breaks and cannot hold bytes that are not UTF-8.
  let linkBytes = null;
  let linkText = '';

  function setScript(text) {
    textarea.value = text;
    linkBytes = null;
    markError(null);
    keepInAddress(text);
  }

  function openLink(bytes) {
    textarea.value = decoder.decode(bytes);
    linkBytes = bytes;
    linkText = textarea.value;
    markError(null);
  }

  function scriptBytes() {
    return linkBytes !== null && textarea.value === linkText
      ? linkBytes
      : encoder.encode(textarea.value);
  }

  // --- Runs ----------------------------------------------------------------------

  let worker = null;
  let running = false;
  let typingTimer = 0;

  function startWorker() {
    worker = new Worker('worker.js');
    worker.onmessage = (event) => onWorkerMessage(event.data);
    worker.onerror = (event) => finish(`failed: ${event.message}`);
  }

  function scriptName() {
    return examples.value || playgroundName;
  }

  function run() {
    clearTimeout(typingTimer);
    if (running) {
      worker.terminate();
      startWorker();
    }
    running = true;
    stopButton.disabled = false;
    showStreams({ bytes: new Uint8Array(0), length: 0 }, null);
    statusView.textContent = 'running…';
    timingView.textContent = '';
    markError(null);
    worker.postMessage({ name: scriptName(), script: scriptBytes() });
  }

  function finish(statusText) {
    running = false;
    stopButton.disabled = true;
    statusView.textContent = statusText;
  }

  function stop() {
    if (!running) return;
    worker.terminate();
    startWorker();
    finish('stopped');
  }

  // Shows a stream as the worker sent it: its first MiB, and a note when it was longer.
  function showStreams(stdout, stderr) {
    stdoutView.textContent = decoder.decode(stdout.bytes);
    stderrView.textContent = stderr ? decoder.decode(stderr.bytes) : '';
    const cut = [['standard output', stdout], ['standard error', stderr]]
      .filter(([, stream]) => stream && stream.length > stream.bytes.length)
      .map(([label, stream]) => `${label}: the first ${stream.bytes.length} of ${stream.length} bytes`);
    cutNote.hidden = cut.length === 0;
    cutNote.textContent = cut.length ? `Shown: ${cut.join('; ')}.` : '';
  }

  function onWorkerMessage(message) {
    if (message.type === 'ready') {
      // Only the first worker's readiness is news; later ones replace a stopped run's.
      if (statusView.textContent === 'loading…') statusView.textContent = 'ready';
    } else if (message.type === 'pause') {
      showStreams(message.stdout, null);
    } else if (message.type === 'done') {
      showStreams(message.stdout, message.stderr);
      timingView.textContent = `${message.milliseconds.toFixed(1)} ms`;
      markError(message.error);
      finish(`exit status ${message.status}`);
    } else if (message.type === 'failed') {
      finish(message.message);
    }
  }

  // --- The examples --------------------------------------------------------------

  async function fetchExample(name) {
    const response = await fetch(`examples/${encodeURIComponent(name)}`);
    if (!response.ok) throw new Error(`examples/${name}: ${response.status}`);
    return decoder.decode(await response.arrayBuffer());
  }

  const exampleTexts = new Map();

  async function loadExamples() {
    const names = await (await fetch('examples/index.json')).json();
    const texts = await Promise.all(names.map(fetchExample));
    names.forEach((name, index) => {
      examples.add(new Option(name, name));
      exampleTexts.set(name, texts[index]);
    });
    selectExampleOfText();
  }

  // The menu shows the example whose text the editor holds, and the banner names its
  // file; any other text runs as the playground's own script.
  function selectExampleOfText() {
    examples.value = '';
    for (const [name, text] of exampleTexts) {
      if (text === textarea.value) examples.value = name;
    }
  }

  examples.addEventListener('change', () => {
    if (!examples.value) return;
    setScript(exampleTexts.get(examples.value));
    run();
  });

  // --- Wiring --------------------------------------------------------------------

  textarea.addEventListener('input', () => {
    selectExampleOfText();
    markError(null);
    keepInAddress(textarea.value);
    clearTimeout(typingTimer);
    typingTimer = setTimeout(run, typingPause);
  });
  runButton.addEventListener('click', run);
  stopButton.addEventListener('click', stop);
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key === 'Enter') {
      event.preventDefault();
      run();
    }
  });
  window.addEventListener('hashchange', () => {
    const bytes = scriptInAddress();
    if (bytes !== null) {
      openLink(bytes);
      selectExampleOfText();
      run();
    }
  });

  async function start() {
    startWorker();
    const shared = scriptInAddress();
    if (shared !== null) {
      openLink(shared);
    } else {
      setScript(await fetchExample('hello.tnx'));
    }
    try {
      await loadExamples();
    } catch (error) {
      errorNote.hidden = false;
      errorNote.textContent = `The examples did not load: ${error.message}`;
    }
    run();
  }

  start();
})();
