// Analyses the script as it is typed, in a worker of its own so that it goes on while a
// run does. The module counts positions in bytes of file lines, the editor in UTF-16
// units: the two functions below are the one place that converts between them.
'use strict';

importScripts('tarnix.js');

const module = loadTarnix();
module.catch((error) => self.postMessage({ type: 'failed', message: `The analysis did not load: ${error}` }));
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

// The UTF-16 column of byte `column` of `line`, and the other way round.
function utf16Column(line, column) {
  return decoder.decode(encoder.encode(line).subarray(0, column)).length;
}
function byteColumn(line, column) {
  return encoder.encode(line.slice(0, column)).length;
}

const fromJson = (bytes) => JSON.parse(decoder.decode(bytes));

// The analysis of the latest text, and that text, split into lines when first needed.
let current = null;
let text = '';
let lines = null;

function lineText(number) {
  lines ??= text.split('\n');
  return lines[number - 1] ?? '';
}

// { type: 'analyse', version, text, disabled, first, last } answers { type: 'analysis',
// version, counted, ranOut, findings, notes }: each finding { line, from, to, severity,
// name, message } with UTF-16 columns of its file line, and the notes of lines first to
// last as for 'notes'.
function analyse(tarnix, message) {
  current?.delete();
  text = message.text;
  lines = null;
  current = new tarnix.Analysis(encoder.encode(text), message.disabled);
  const summary = fromJson(current.summary());
  for (const finding of summary.findings) {
    const line = lineText(finding.line);
    finding.from = utf16Column(line, finding.from);
    finding.to = utf16Column(line, finding.to);
  }
  return { ...summary, ...notes(message), type: 'analysis' };
}

// { type: 'notes', version, first, last } answers with what file lines first to last
// do: { type: 'notes', version, notes: [{ line, text, never }] }.
function notes({ version, first, last }) {
  return { type: 'notes', version, notes: fromJson(current.notes(first, last)) };
}

// { type: 'hover', id, line, column } answers { type: 'hover', id, found }, found being
// { text, from, to } in UTF-16 columns of that line, or null.
function hover({ id, line, column }) {
  const shown = lineText(line);
  const found = fromJson(current.hover(line, byteColumn(shown, column)));
  return {
    type: 'hover',
    id,
    found: found && { text: found.text, from: utf16Column(shown, found.from), to: utf16Column(shown, found.to) },
  };
}

self.onmessage = async (event) => {
  const tarnix = await module.catch(() => null);
  if (tarnix === null) return; // said once, when it failed to load
  const message = event.data;
  if (message.type === 'analyse') {
    self.postMessage(analyse(tarnix, message));
  } else if (message.type === 'notes' && current !== null) {
    self.postMessage(notes(message));
  } else if (message.type === 'hover') {
    self.postMessage(current === null ? { type: 'hover', id: message.id, found: null } : hover(message));
  }
};
