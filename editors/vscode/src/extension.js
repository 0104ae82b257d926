// The tarnix extension: starts the editor server for .tnx files, runs and checks scripts
// in a terminal of its own, and debugs them with tarnix-dap.
'use strict';

const path = require('node:path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { findServer, findCompanion } = require('./programs');
const { ScriptTerminal } = require('./script_terminal');

// The command a quick fix for CR LF line ends runs: no text edit can change a line end
// in VS Code, which keeps one kind of line end per document.
const lfLineEndsCommand = 'tarnix.setLineEndsToLf';

// The client and the promise of its start. deactivate stops it, and VS Code waits for
// the shutdown that returns.
let client = null;
let started = null;

function serverSetting() {
  return vscode.workspace.getConfiguration('tarnix').get('server.path', '').trim();
}

// The server's initialization options, from the settings; on a change the client sends
// the whole "tarnix" section, which holds the same two.
function serverOptions() {
  const settings = vscode.workspace.getConfiguration('tarnix');
  return {
    disable: settings.get('disable', []),
    inlayHints: { values: settings.get('inlayHints.values', true) },
    lfLineEndsCommand,
  };
}

async function setLineEndsToLf(uri) {
  const document = await vscode.workspace.openTextDocument(vscode.Uri.parse(uri));
  const edit = new vscode.WorkspaceEdit();
  edit.set(document.uri, [vscode.TextEdit.setEndOfLine(vscode.EndOfLine.LF)]);
  await vscode.workspace.applyEdit(edit);
}

function startClient() {
  client = null;
  started = null;
  const server = findServer(serverSetting());
  if (!server) {
    vscode.window.showWarningMessage(
      'tarnix: the editor server tarnix-lsp was found neither on PATH nor beside tarnix; ' +
        'set tarnix.server.path to its location.',
    );
    return;
  }
  // No transport argument: the server speaks on standard input and output.
  client = new LanguageClient(
    'tarnix',
    'tarnix',
    { command: server, args: [] },
    {
      documentSelector: [
        { scheme: 'file', language: 'tarnix' },
        { scheme: 'untitled', language: 'tarnix' },
      ],
      initializationOptions: serverOptions(),
      synchronize: { configurationSection: 'tarnix' },
    },
  );
  started = client.start().catch((error) => {
    vscode.window.showErrorMessage(`tarnix: ${server} did not start: ${error.message}`);
  });
}

// A server still starting is stopped once it runs; one that never started has nothing
// to stop.
async function stopClient() {
  const stopping = client;
  const starting = started;
  if (!stopping) return;
  await starting;
  if (stopping.isRunning()) await stopping.stop();
}

// One terminal each for Run script and Check script, reused from run to run.
const terminals = new Map();

function terminalFor(title) {
  if (!terminals.has(title)) {
    terminals.set(title, new ScriptTerminal(vscode, `tarnix: ${title}`));
  }
  return terminals.get(title);
}

// Runs PROGRAM on the active script in its terminal: the program gets the path as one
// argument (no shell parses it), and the terminal shows its output and its exit status.
async function runOnActiveScript(programName, title) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'tarnix') {
    vscode.window.showInformationMessage('tarnix: open a .tnx script first.');
    return;
  }
  const document = editor.document;
  if (document.isUntitled) {
    vscode.window.showInformationMessage(`tarnix: save the script first: ${programName} reads its file.`);
    return;
  }
  const program = findCompanion(programName, serverSetting());
  if (!program) {
    missingProgram(programName);
    return;
  }
  // The program reads the file, not the editor's text.
  if (document.isDirty && !(await document.save())) return;
  const file = document.uri.fsPath;
  await terminalFor(title).run(program, [file], path.dirname(file));
}

function missingProgram(name) {
  vscode.window.showErrorMessage(
    `tarnix: ${name} was found neither beside the editor server nor on PATH.`,
  );
}

// F5 on a script without a launch.json debugs the script in the active editor.
const debugConfigurations = {
  resolveDebugConfiguration(folder, configuration) {
    if (!configuration.type && !configuration.request && !configuration.name) {
      const editor = vscode.window.activeTextEditor;
      if (editor && editor.document.languageId === 'tarnix') {
        Object.assign(configuration, {
          type: 'tarnix',
          request: 'launch',
          name: 'Debug script',
          program: editor.document.uri.fsPath,
        });
      }
    }
    if (!configuration.program) {
      vscode.window.showInformationMessage('tarnix: open a .tnx script to debug it.');
      return undefined;
    }
    return configuration;
  },
};

const debugAdapters = {
  createDebugAdapterDescriptor() {
    const adapter = findCompanion('tarnix-dap', serverSetting());
    if (!adapter) {
      missingProgram('tarnix-dap');
      return undefined;
    }
    return new vscode.DebugAdapterExecutable(adapter, []);
  },
};

function activate(context) {
  startClient();
  context.subscriptions.push(
    vscode.commands.registerCommand('tarnix.runScript', () =>
      runOnActiveScript('tarnix', 'Run script'),
    ),
    vscode.commands.registerCommand('tarnix.checkScript', () =>
      runOnActiveScript('tarnix-check', 'Check script'),
    ),
    vscode.commands.registerCommand(lfLineEndsCommand, setLineEndsToLf),
    { dispose: () => terminals.forEach((terminal) => terminal.dispose()) },
    vscode.debug.registerDebugConfigurationProvider('tarnix', debugConfigurations),
    vscode.debug.registerDebugAdapterDescriptorFactory('tarnix', debugAdapters),
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!event.affectsConfiguration('tarnix.server.path')) return;
      await stopClient();
      startClient();
    }),
  );
}

function deactivate() {
  return stopClient();
}

module.exports = { activate, deactivate };
