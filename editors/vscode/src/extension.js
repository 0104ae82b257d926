// The tarnix extension: starts the editor server for .tnx files, runs and checks scripts
// in a terminal, and debugs them with tarnix-dap.
'use strict';

const path = require('node:path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { findServer, findCompanion } = require('./programs');

// The client and the promise of its start. deactivate stops it, and VS Code waits for
// the shutdown that returns.
let client = null;
let started = null;

function serverSetting() {
  return vscode.workspace.getConfiguration('tarnix').get('server.path', '').trim();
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

// Runs PROGRAM on the active script as a task: the program gets the path as one
// argument (no shell parses it), and the terminal stays open with its output.
async function runOnActiveScript(programName, taskName) {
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
  const folder = vscode.workspace.getWorkspaceFolder(document.uri);
  const task = new vscode.Task(
    { type: 'tarnix', program: programName, file },
    folder || vscode.TaskScope.Workspace,
    `${taskName} ${path.basename(file)}`,
    'tarnix',
    new vscode.ProcessExecution(program, [file], { cwd: path.dirname(file) }),
    [],
  );
  task.presentationOptions = {
    reveal: vscode.TaskRevealKind.Always,
    panel: vscode.TaskPanelKind.Dedicated,
    clear: true,
    focus: false,
  };
  await vscode.tasks.executeTask(task);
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
