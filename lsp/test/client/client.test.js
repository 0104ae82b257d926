// End to end through a protocol client: starts tarnix-lsp (path in TARNIX_LSP) and asks
// it for diagnostics, hover, definition, completion and symbols on a fixture script.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const rpc = require('vscode-languageserver-protocol/node');

const serverPath = process.env.TARNIX_LSP;
const fixtures = process.env.TARNIX_FIXTURES;
const replyTimeout = 10000;

function within(promise, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer to ${what} within ${replyTimeout} ms`)),
      replyTimeout);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const child = spawn(serverPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
child.on('error', (error) => { throw new Error(`cannot start ${serverPath}: ${error.message}`); });
const connection = rpc.createProtocolConnection(
  new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
const diagnostics = [];
let diagnosticsArrived;
connection.onNotification(rpc.PublishDiagnosticsNotification.type, (params) => {
  diagnostics.push(params);
  if (diagnosticsArrived) diagnosticsArrived();
});
connection.listen();

// Whatever happens, the server this test started ends with it.
after(() => {
  connection.dispose();
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});

const tourPath = path.join(fixtures, 'tour.tnx');
const uri = pathToFileURL(tourPath).href;
const document = { textDocument: { uri } };
const at = (line, character) => ({ ...document, position: { line, character } });

function nextDiagnostics() {
  return within(new Promise((resolve) => {
    diagnosticsArrived = () => { diagnosticsArrived = undefined; resolve(diagnostics.at(-1)); };
  }), 'publishDiagnostics');
}

test('initialize advertises the features', async () => {
  // The tour jumps over a line on purpose: that warning is silenced.
  const result = await within(connection.sendRequest(rpc.InitializeRequest.type,
    { processId: process.pid, rootUri: null, capabilities: {},
      initializationOptions: { disable: ['unreached-line'] } }), 'initialize');
  const capabilities = result.capabilities;
  assert.equal(capabilities.textDocumentSync.change, rpc.TextDocumentSyncKind.Incremental);
  assert.ok(capabilities.hoverProvider && capabilities.definitionProvider);
  assert.ok(capabilities.completionProvider && capabilities.documentSymbolProvider);
  assert.ok(capabilities.codeActionProvider && capabilities.inlayHintProvider);
  await connection.sendNotification(rpc.InitializedNotification.type, {});
});

test('a clean script gets an empty list, a ranged edit gets its error, a whole text mends it', async () => {
  const text = fs.readFileSync(tourPath, 'utf8');
  let published = nextDiagnostics();
  await connection.sendNotification(rpc.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'tarnix', version: 1, text } });
  assert.deepEqual((await published).diagnostics, []);

  // A ranged change, as the client sends one for a key typed.
  const line = text.split('\n').findIndex((each) => each.startsWith('LABEL done'));
  const word = { start: { line, character: 6 }, end: { line, character: 7 } };
  published = nextDiagnostics();
  await connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: [{ range: word, text: 'g' }] });
  const [error] = (await published).diagnostics;
  assert.equal(error.message, 'LABEL has not been declared');
  assert.equal(error.range.start.line, 5);

  published = nextDiagnostics();
  await connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 3 }, contentChanges: [{ text }] });
  assert.deepEqual((await published).diagnostics, []);
});

test('hover shows values, printed text, pauses and conditions', async () => {
  const cases = [
    [at(2, 7), 'SIMPLE count = 2 after this line'],
    [at(8, 8), 'SIMPLE count = 3 after this line'],
    [at(4, 19), 'Prints the line: 2'],
    [at(4, 1), 'The condition held'],
    [at(11, 1), 'Pauses for 2 s of processor time'],
    [at(5, 2), 'TELEPORT name - jumps forward'],
  ];
  for (const [params, expected] of cases) {
    const hover = await within(connection.sendRequest(rpc.HoverRequest.type, params), 'hover');
    assert.ok(hover && hover.contents.value.includes(expected),
      `hover at ${JSON.stringify(params.position)}: ${hover && hover.contents.value}`);
  }
});

test('definition goes to the label, the loop and the declaration', async () => {
  const cases = [[at(5, 10), 10], [at(9, 9), 7], [at(8, 16), 1]];
  for (const [params, line] of cases) {
    const location = await within(connection.sendRequest(rpc.DefinitionRequest.type, params),
      'definition');
    assert.equal(location.uri, uri);
    assert.equal(location.range.start.line, line, JSON.stringify(params.position));
  }
});

test('completion offers labels after TELEPORT and variables after FIRELN', async () => {
  const labels = async (line, character) => {
    const items = await within(connection.sendRequest(rpc.CompletionRequest.type,
      at(line, character)), 'completion');
    return items.map((item) => item.label).sort();
  };
  assert.deepEqual(await labels(5, 9), ['done']);
  assert.deepEqual(await labels(9, 8), ['twice']);
  assert.deepEqual(await labels(4, 25), ['count']);
  assert.ok((await labels(0, 0)).includes('ENGAGE'));
});

test('symbols list the variable, the loop and the label', async () => {
  const symbols = await within(connection.sendRequest(rpc.DocumentSymbolRequest.type, document),
    'documentSymbol');
  assert.deepEqual(symbols.map((symbol) => [symbol.name, symbol.range.start.line]),
    [['count', 1], ['twice', 7], ['done', 10]]);
});

test('inlay hints say what each line fixed, and mark the lines the jump leaves out', async () => {
  const hints = await within(connection.sendRequest(rpc.InlayHintRequest.type, {
    textDocument: { uri }, range: { start: { line: 0, character: 0 }, end: { line: 12, character: 0 } },
  }), 'inlayHint');
  assert.deepEqual(hints.map((hint) => [hint.position.line, hint.label]),
    [[1, 'count is now 0.'], [2, 'count is now 2.'], [4, 'Prints the line: 2'],
      [6, 'Prints the line: skipped'], [6, 'never runs'], [7, 'never runs'],
      [8, 'count is now 3.'], [8, 'never runs'], [9, 'never runs'],
      [11, 'Pauses for 2 s of processor time.']]);
});

test('references, rename and colours come from what the parse read', async () => {
  const places = await within(connection.sendRequest(rpc.ReferencesRequest.type,
    { ...at(4, 8), context: { includeDeclaration: true } }), 'references');
  assert.deepEqual(places.map((place) => place.range.start.line), [1, 2, 4, 4, 8, 8]);
  const edit = await within(connection.sendRequest(rpc.RenameRequest.type,
    { ...at(1, 8), newName: 'total' }), 'rename');
  assert.equal(edit.changes[uri].length, 6);
  assert.ok(edit.changes[uri].every((change) => change.newText === 'total'));
  const tokens = await within(connection.sendRequest(rpc.SemanticTokensRequest.type, document),
    'semanticTokens');
  // The first line, a comment, is the first token: line 0, column 0, its whole length.
  assert.deepEqual(tokens.data.slice(0, 3), [0, 0, 41]);
});

test('an unknown request is MethodNotFound, and the server goes on', async () => {
  await assert.rejects(within(connection.sendRequest('tarnix/unknown', {}), 'tarnix/unknown'),
    (error) => error.code === rpc.ErrorCodes.MethodNotFound);
});

test('shutdown and exit end the server with status 0', async () => {
  await within(connection.sendRequest(rpc.ShutdownRequest.type), 'shutdown');
  await connection.sendNotification(rpc.ExitNotification.type);
  assert.deepEqual(await within(exited, 'exit'), { code: 0, signal: null });
});
