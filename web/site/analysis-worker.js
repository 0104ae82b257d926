// Analyses the script as it is typed, in a worker of its own so that it goes on while a
// run does. Columns are counted in UTF-16 units of file lines, as the editor counts them,
// by the module itself.
'use strict';

importScripts('tarnix.js');

const module = loadTarnix();
module.catch((error) => self.postMessage({ type: 'failed', message: `The analysis did not load: ${error}` }));
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

const fromJson = (bytes) => JSON.parse(decoder.decode(bytes));

// The analysis of the latest text.
let current = null;

// { type: 'analyse', version, text, disabled, first, last } answers { type: 'analysis',
// version, counted, ranOut, findings, notes }: each finding { line, from, to, severity,
// name, message } with UTF-16 columns of its file line, and the notes of lines first to
// last as for 'notes'.
function analyse(tarnix, message) {
  current?.delete();
  current = new tarnix.Analysis(encoder.encode(message.text), message.disabled);
  return { ...fromJson(current.summary()), ...notes(message), type: 'analysis' };
}

// { type: 'notes', version, first, last } answers with what file lines first to last
// do: { type: 'notes', version, notes: [{ line, text, never }] }.
function notes({ version, first, last }) {
  return { type: 'notes', version, notes: fromJson(current.notes(first, last)) };
}

// { type: 'hover', id, line, column } answers { type: 'hover', id, found }, found being
// { text, from, to } in UTF-16 columns of that line, or null.
function hover({ id, line, column }) {
  return { type: 'hover', id, found: fromJson(current.hover(line, column)) };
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
