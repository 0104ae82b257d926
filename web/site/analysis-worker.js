// Analyses the script as it is typed, in a worker of its own so that it goes on while a
// run does. Positions come from the module as byte columns of file lines; the page's
// editor counts UTF-16 units, and the two functions below are the one place that
// converts between them.
'use strict';

importScripts('tarnix.js');

const module = createTarnix();
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

// The UTF-16 column of byte `column` of `line`, and the other way round.
function utf16Column(line, column) {
  return decoder.decode(encoder.encode(line).subarray(0, column)).length;
}
function byteColumn(line, column) {
  return encoder.encode(line.slice(0, column)).length;
}

let lines = [];

// A message { type: 'analyse', version, text } answers { type: 'analysis', version,
// notes, findings }: notes[n] is { text, never } for file line n, and each finding is
// { line, from, to, severity, name, message } with UTF-16 columns on its file line.
function analyse(tarnix, text) {
  lines = text.split('\n');
  const findings = [];
  const error = tarnix.firstError(encoder.encode(text));
  if (error !== null) {
    const line = lines[error.line - 1] ?? '';
    findings.push({
      line: error.line,
      from: 0,
      to: line.length,
      severity: 'error',
      name: '',
      message: decoder.decode(error.message),
    });
  }
  return { notes: [], findings };
}

self.onmessage = async (event) => {
  const tarnix = await module;
  const message = event.data;
  if (message.type === 'analyse') {
    self.postMessage({ type: 'analysis', version: message.version, ...analyse(tarnix, message.text) });
  } else if (message.type === 'hover') {
    self.postMessage({ type: 'hover', id: message.id, found: null });
  }
};
