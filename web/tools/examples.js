#!/usr/bin/env node
// Writes the examples as the page's menu shows them: each script without the lines
// that state what it prints for the test suite (a reader does not need them, and the
// interpreter drops them anyway) and without its first comment, and
// examples/index.json listing each with the one-line description that comment gives. An example that runs with other
// scripts named beside it (#args:) is about the command line and stays out.
//
//   node examples.js OUTPUT_DIR EXAMPLE.tnx...
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const testLine = /^#(banner|end|out:|err:|exit:|error:|args:|system:)/;

function main() {
  const [outputDir, ...files] = process.argv.slice(2);
  fs.mkdirSync(outputDir, { recursive: true });
  const list = [];
  for (const file of files.sort()) {
    const name = path.basename(file);
    if (!/^[A-Za-z0-9_.-]+$/.test(name)) throw new Error(`an example's name must be plain: ${name}`);
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    if (lines.some((line) => line.startsWith('#args:'))) continue;
    const description = /^# *[^ :]+: *(.*)$/.exec(lines[0]);
    if (!description) throw new Error(`${file}: the first line must read "# ${name}: what it shows"`);
    // The first comment is the description, which the menu shows beside the script.
    const shown = lines.slice(1).filter((line) => !testLine.test(line));
    fs.writeFileSync(path.join(outputDir, name), shown.join('\n'));
    // The menu shows it as a sentence of its own.
    list.push({ name, description: description[1][0].toUpperCase() + description[1].slice(1) });
  }
  fs.writeFileSync(path.join(outputDir, 'index.json'), `${JSON.stringify(list, null, 1)}\n`);
}

main();
