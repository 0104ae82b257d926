#!/usr/bin/env node
// tarnix over the playground's WebAssembly module, under Node: `node tarnix-node.js
// SCRIPT...` writes what the CLI writes and exits with its status, so that the
// end-to-end suite runs on the module (TARNIX_TEST_COMMAND). The module is the one in
// TARNIX_WASM_MODULE, or else build-web/site/tarnix.js.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const modulePath = process.env.TARNIX_WASM_MODULE ||
  path.join(__dirname, '..', '..', 'build-web', 'site', 'tarnix.js');

function writeAll(descriptor, bytes) {
  for (let written = 0; written < bytes.length;) {
    written += fs.writeSync(descriptor, bytes, written, bytes.length - written);
  }
}

// The script's bytes, or null when it cannot be read (missing, a folder, no access).
function readScript(scriptPath) {
  try {
    return new Uint8Array(fs.readFileSync(scriptPath));
  } catch {
    return null;
  }
}

async function main() {
  const createTarnix = require(path.resolve(modulePath));
  // Given the bytes, the module does not fetch them, which Node cannot do from a path.
  const tarnix = await createTarnix({
    wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')),
  });
  let status = 0;
  for (const scriptPath of process.argv.slice(2)) {
    const bytes = readScript(scriptPath);
    // A path that cannot be read here is not in the module's own file system either,
    // so the module reports it as the CLI does.
    const write = (chunk) => writeAll(1, chunk);
    const result = bytes === null ? tarnix.runFile(scriptPath, write) : tarnix.run(scriptPath, bytes, write);
    writeAll(2, result.stderr);
    if (result.status !== 0) status = result.status;
  }
  process.exitCode = status;
}

main();
