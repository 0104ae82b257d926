// Where the extension finds tarnix's programs. The server comes from its setting, else
// PATH, else beside `tarnix`; the others (tarnix, tarnix-check, tarnix-dap) beside the
// server wherever it was found, else on PATH, so that one installation's programs go
// together.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// The parts of the system a lookup reads, replaceable in tests.
function hostSystem() {
  return {
    platform: process.platform,
    pathVariable: process.env.PATH || '',
    isExecutable(file) {
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return fs.statSync(file).isFile();
      } catch {
        return false;
      }
    },
    realPath(file) {
      try {
        return fs.realpathSync(file);
      } catch {
        return file;
      }
    },
  };
}

function pathModule(system) {
  return system.platform === 'win32' ? path.win32 : path.posix;
}

function executableName(name, system) {
  return system.platform === 'win32' ? `${name}.exe` : name;
}

function inDirectory(directory, name, system) {
  const candidate = pathModule(system).join(directory, executableName(name, system));
  return system.isExecutable(candidate) ? candidate : null;
}

function onPath(name, system) {
  const delimiter = system.platform === 'win32' ? ';' : ':';
  for (const directory of system.pathVariable.split(delimiter)) {
    if (!directory) continue;
    const found = inDirectory(directory, name, system);
    if (found) return found;
  }
  return null;
}

// A link on PATH (as /usr/local/bin often holds) points at the installation whose
// siblings are wanted.
function beside(program, name, system) {
  if (!program) return null;
  return inDirectory(pathModule(system).dirname(system.realPath(program)), name, system);
}

// A setting that names no directory is a command to look up on PATH.
function fromSetting(setting, system) {
  const paths = pathModule(system);
  if (setting.includes(paths.sep) || setting.includes('/')) return setting;
  return onPath(setting, system);
}

function findServer(setting, system = hostSystem()) {
  if (setting) return fromSetting(setting, system);
  return onPath('tarnix-lsp', system) || beside(onPath('tarnix', system), 'tarnix-lsp', system);
}

function findCompanion(name, serverSetting, system = hostSystem()) {
  return beside(findServer(serverSetting, system), name, system) || onPath(name, system);
}

module.exports = { findServer, findCompanion };
