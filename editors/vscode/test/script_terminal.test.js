// The extension's terminal for Run script and Check script, with a stand-in for the
// editor's API and real programs (the Node.js that runs the test).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { ScriptTerminal } = require('../src/script_terminal');

// What the editor's API does for a pseudoterminal: it opens it, and keeps what is written.
function fakeEditor() {
  const editor = { terminals: [] };
  editor.api = {
    EventEmitter: class {
      constructor() {
        this.listeners = [];
        this.event = (listener) => this.listeners.push(listener);
      }
      fire(value) {
        for (const listener of this.listeners) listener(value);
      }
    },
    window: {
      createTerminal({ name, pty }) {
        const terminal = { name, pty, shown: '', show() {}, dispose() {} };
        pty.onDidWrite((text) => {
          terminal.shown += text;
        });
        editor.terminals.push(terminal);
        setImmediate(() => pty.open());
        return terminal;
      },
    },
  };
  return editor;
}

const node = process.execPath;

test('a run shows the output with CR LF line ends and its exit status, and the next run reuses the terminal', async () => {
  const editor = fakeEditor();
  const runs = new ScriptTerminal(editor.api, 'tarnix: Run script');
  const status = await runs.run(node, ['-e', 'console.log("one\\ntwo"); process.exit(3)'], '.');
  assert.equal(status, 3);
  assert.equal(editor.terminals.length, 1);
  const shown = editor.terminals[0].shown;
  assert.match(shown, /one\r\ntwo\r\n/);
  assert.match(shown, /exited with status 3/);
  assert.doesNotMatch(shown, /failed to launch/);

  assert.equal(await runs.run(node, ['-e', 'console.error("to stderr")'], '.'), 0);
  assert.equal(editor.terminals.length, 1, 'the same terminal again');
  const second = editor.terminals[0].shown.slice(shown.length);
  assert.match(second, /^\x1b\[2J/, 'cleared first');
  assert.match(second, /to stderr\r\n[\s\S]*exited with status 0/);
});

test('a program that cannot start says so, and a terminal the user closed is made anew', async () => {
  const editor = fakeEditor();
  const runs = new ScriptTerminal(editor.api, 'tarnix: Check script');
  assert.equal(await runs.run('/nonexistent/tarnix-check', ['x.tnx'], '.'), null);
  assert.match(editor.terminals[0].shown, /tarnix-check could not be started: .*ENOENT/);
  editor.terminals[0].pty.close();
  assert.equal(await runs.run(node, ['-e', ''], '.'), 0);
  assert.equal(editor.terminals.length, 2);
});

test('a new run ends the one still going, whose output then stops', async () => {
  const editor = fakeEditor();
  const runs = new ScriptTerminal(editor.api, 'tarnix: Run script');
  const first = runs.run(node, ['-e', 'setInterval(() => console.log("tick"), 20)'], '.');
  await new Promise((resolve) => setTimeout(resolve, 300));
  const second = runs.run(node, ['-e', 'console.log("second")'], '.');
  assert.equal(await first, null); // ended by a signal
  assert.equal(await second, 0);
  const last = editor.terminals[0].shown.split('\x1b[2J').at(-1);
  assert.doesNotMatch(last, /tick/);
  assert.match(last, /second\r\n/);
});
