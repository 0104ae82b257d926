// A terminal of the extension's own for one program (tarnix, tarnix-check): each run
// clears it and shows the program's output, then how the program ended, in its own
// words ("exited with status 1"); the next run reuses it. The program is started
// directly, with the script's path as one argument, and no shell reads it.
'use strict';

const { spawn } = require('node:child_process');
const path = require('node:path');

// As a terminal shows text: each line end is CR LF.
function terminalText(text) {
  return text.replace(/\r?\n/g, '\r\n');
}

function endedText(name, code, signal) {
  const how = signal ? `was ended by ${signal}` : `exited with status ${code}`;
  return `\r\n\x1b[2m${name} ${how}\x1b[0m\r\n`;
}

class ScriptTerminal {
  // `vscode` is the editor's API (replaceable in tests), `title` the terminal's name.
  constructor(vscode, title) {
    this.vscode = vscode;
    this.title = title;
    this.terminal = null;
    this.opened = null;
    this.child = null;
    this.writes = new vscode.EventEmitter();
  }

  // The terminal, made anew when there is none or the user closed it; resolves once it
  // shows what is written to it.
  show() {
    if (!this.terminal) {
      let markOpened;
      this.opened = new Promise((resolve) => {
        markOpened = resolve;
      });
      const pty = {
        onDidWrite: this.writes.event,
        open: () => markOpened(),
        close: () => {
          this.stop();
          this.terminal = null;
        },
        handleInput: () => {},
      };
      this.terminal = this.vscode.window.createTerminal({ name: this.title, pty });
    }
    this.terminal.show(true);
    return this.opened;
  }

  // Runs PROGRAM with ARGS in CWD, in place of any run still going; resolves with the
  // exit status (null when a signal ended it) once its output is all shown.
  async run(program, args, cwd) {
    await this.show();
    this.stop();
    this.writes.fire('\x1b[2J\x1b[3J\x1b[H');
    const name = path.basename(program);
    const child = spawn(program, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    const show = (text) => {
      if (this.child === child) this.writes.fire(terminalText(text));
    };
    for (const stream of [child.stdout, child.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', show);
    }
    return new Promise((resolve) => {
      child.on('error', (error) => {
        show(`${name} could not be started: ${error.message}\n`);
        if (this.child === child) this.child = null;
        resolve(null);
      });
      child.on('close', (code, signal) => {
        if (this.child === child) {
          this.writes.fire(endedText(name, code, signal));
          this.child = null;
        }
        resolve(code);
      });
    });
  }

  // Ends the run still going, if any; what it writes from now on is not shown.
  stop() {
    const running = this.child;
    this.child = null;
    if (running && running.exitCode === null && running.signalCode === null) running.kill();
  }

  dispose() {
    this.stop();
    if (this.terminal) this.terminal.dispose();
    this.terminal = null;
  }
}

module.exports = { ScriptTerminal };
