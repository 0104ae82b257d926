// Decodes byte strings as browsers do, for the UTF-8 walker's test to compare with:
// `node text_decoder.js IN OUT` reads one string a line in hex and writes, a line each,
// "code points|UTF-16 length|code points", the second list being what a streaming
// decoder gives for the string as the first piece of a longer text. Code points in hex.
'use strict';

const fs = require('node:fs');

const [input, output] = process.argv.slice(2);
// A byte order mark is a character here, as it is in the middle of a line.
const decoder = () => new TextDecoder('utf-8', { ignoreBOM: true });
const codePoints = (text) => Array.from(text, (character) => character.codePointAt(0).toString(16)).join(' ');

const answers = fs.readFileSync(input, 'latin1').split('\n').filter((hex) => hex !== '').map((hex) => {
  const bytes = Buffer.from(hex, 'hex');
  const whole = decoder().decode(bytes);
  return `${codePoints(whole)}|${whole.length}|${codePoints(decoder().decode(bytes, { stream: true }))}`;
});
fs.writeFileSync(output, `${answers.join('\n')}\n`);
