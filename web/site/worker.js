// Runs the playground's scripts off the page's thread, so that a long loop or a STUN
// blocks only this worker; the page ends a run that goes on too long by terminating it.
'use strict';

importScripts('tarnix.js');

const module = createTarnix();

// The page shows this much of each stream; more would only make it crawl.
const shownBytes = 1 << 20;
const shown = (bytes) => ({ bytes: bytes.slice(0, shownBytes), length: bytes.length });

module.then(
  () => self.postMessage({ type: 'ready' }),
  (error) => self.postMessage({ type: 'failed', message: `The interpreter did not load: ${error}` }),
);

// A message { name, script: Uint8Array } runs the script as a file called name; what it
// printed before each STUN comes back at once, the rest when it ends. Each stream comes
// as { bytes, length }: its first MiB and its whole length.
self.onmessage = async (event) => {
  const tarnix = await module;
  const { name, script } = event.data;
  const started = performance.now();
  try {
    const result = tarnix.run(name, script, (printed) => {
      self.postMessage({ type: 'pause', stdout: shown(printed) });
    });
    const milliseconds = performance.now() - started;
    const error = result.status === 0 ? null : tarnix.firstError(script);
    self.postMessage({
      type: 'done',
      stdout: shown(result.stdout),
      stderr: shown(result.stderr),
      status: result.status,
      error,
      milliseconds,
    });
  } catch (error) {
    self.postMessage({ type: 'failed', message: `The interpreter stopped: ${error}` });
  }
};
