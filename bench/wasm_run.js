#!/usr/bin/env node
// Times the playground's WebAssembly module on one script under Node, in process:
// the module is instantiated once, then the script runs `runs` times, and the
// milliseconds of the first run (which grows the module's memory) and the median of
// all runs (parse and run, output gathered and dropped) are printed.
//
//   node bench/wasm_run.js MODULE.js SCRIPT [runs]
//
// The first run's output is checked against the CLI's, which bench/run.sh passes in
// TARNIX_EXPECTED (a file), so that a module that does less is not timed.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

async function main() {
  const [modulePath, scriptPath, runsText] = process.argv.slice(2);
  if (!modulePath || !scriptPath) {
    process.stderr.write('usage: node wasm_run.js MODULE.js SCRIPT [runs]\n');
    process.exit(2);
  }
  const runs = Number(runsText || 7);
  const createTarnix = require(path.resolve(modulePath));
  const tarnix = await createTarnix({
    wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')),
  });
  const bytes = new Uint8Array(fs.readFileSync(scriptPath));
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const chunks = [];
    const start = process.hrtime.bigint();
    const result = tarnix.run(scriptPath, bytes, (chunk) => chunks.push(Buffer.from(chunk)));
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.status !== 0) {
      process.stderr.write(Buffer.from(result.stderr));
      process.exit(1);
    }
    if (i === 0 && process.env.TARNIX_EXPECTED) {
      if (!Buffer.concat(chunks).equals(fs.readFileSync(process.env.TARNIX_EXPECTED))) {
        process.stderr.write('wasm_run.js: the module printed other bytes than the CLI\n');
        process.exit(1);
      }
    }
  }
  const first = times[0];
  times.sort((a, b) => a - b);
  process.stdout.write(`${first.toFixed(1)} ${times[Math.floor(times.length / 2)].toFixed(1)}\n`);
}

main();
