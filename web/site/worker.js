// Runs the playground's scripts off the page's thread, so that a long loop or a STUN
// blocks only this worker; the page ends a run that goes on too long by terminating it.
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

// A message { name, script: Uint8Array } runs the script as a file called name. What it
// prints comes back as it goes, in messages { type: 'output', bytes, length }: the part
// of a chunk the page still shows, and the chunk's whole length. Then { type: 'done' }.
self.onmessage = async (event) => {
  const tarnix = await module.catch(() => null);
  if (tarnix === null) {
    self.postMessage({ type: 'failed', message: 'The interpreter did not load' });
    return;
  }
  const { name, script } = event.data;
  const started = performance.now();
  let sent = 0;
  try {
    const result = tarnix.run(name, script, (chunk) => {
      const bytes = chunk.slice(0, Math.max(0, shownBytes - sent));
      sent += bytes.length;
      self.postMessage({ type: 'output', bytes, length: chunk.length }, [bytes.buffer]);
    });
    self.postMessage({
      type: 'done',
      stderr: { bytes: result.stderr.slice(0, shownBytes), length: result.stderr.length },
      status: result.status,
      milliseconds: performance.now() - started,
    });
  } catch (error) {
    self.postMessage({ type: 'failed', message: `The interpreter stopped: ${error}` });
  }
};
