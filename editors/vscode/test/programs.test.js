// How the extension finds tarnix-lsp and its sibling programs, on a made-up file system.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { findServer, findCompanion } = require('../src/programs');

// files: the executables that exist; links: a link's path and its target.
function system({ platform = 'linux', pathVariable = '', files = [], links = {} }) {
  return {
    platform,
    pathVariable,
    isExecutable: (file) => files.includes(file),
    realPath: (file) => links[file] || file,
  };
}

test('the server: setting, then PATH, then beside tarnix', () => {
  const cases = [
    {
      name: 'a path in the setting is taken as it is',
      setting: '/opt/t/bin/tarnix-lsp',
      system: { pathVariable: '/usr/bin', files: ['/usr/bin/tarnix-lsp'] },
      expected: '/opt/t/bin/tarnix-lsp',
    },
    {
      name: 'a bare name in the setting is looked up on PATH',
      setting: 'my-lsp',
      system: { pathVariable: '/a:/b', files: ['/b/my-lsp'] },
      expected: '/b/my-lsp',
    },
    {
      name: 'the first PATH entry that holds it wins; empty entries are skipped',
      setting: '',
      system: { pathVariable: '::/a:/b', files: ['/a/tarnix-lsp', '/b/tarnix-lsp'] },
      expected: '/a/tarnix-lsp',
    },
    {
      name: 'beside the installation a linked tarnix on PATH points at',
      setting: '',
      system: {
        pathVariable: '/usr/local/bin',
        files: ['/usr/local/bin/tarnix', '/opt/t/bin/tarnix', '/opt/t/bin/tarnix-lsp'],
        links: { '/usr/local/bin/tarnix': '/opt/t/bin/tarnix' },
      },
      expected: '/opt/t/bin/tarnix-lsp',
    },
    {
      name: 'a file that is not executable does not count',
      setting: '',
      system: { pathVariable: '/a', files: [] },
      expected: null,
    },
    {
      name: 'Windows: ; between entries, .exe on the name',
      setting: '',
      system: {
        platform: 'win32',
        pathVariable: 'C:\\x;C:\\t\\bin',
        files: ['C:\\t\\bin\\tarnix-lsp.exe'],
      },
      expected: 'C:\\t\\bin\\tarnix-lsp.exe',
    },
  ];
  for (const c of cases) {
    assert.strictEqual(findServer(c.setting, system(c.system)), c.expected, c.name);
  }
});

test('the other programs: beside the server wherever it was found, then PATH', () => {
  const installed = ['/opt/t/bin/tarnix-lsp', '/opt/t/bin/tarnix', '/opt/t/bin/tarnix-check'];
  const cases = [
    {
      name: 'beside the server of the setting',
      setting: '/opt/t/bin/tarnix-lsp',
      system: { pathVariable: '/usr/bin', files: [...installed, '/usr/bin/tarnix'] },
      expected: '/opt/t/bin/tarnix',
    },
    {
      name: 'no server anywhere: PATH',
      setting: '',
      system: { pathVariable: '/usr/bin', files: ['/opt/t/bin/tarnix', '/usr/bin/tarnix'] },
      expected: '/usr/bin/tarnix',
    },
    {
      name: 'none beside the server: PATH',
      setting: '/elsewhere/tarnix-lsp',
      system: { pathVariable: '/usr/bin', files: [...installed, '/usr/bin/tarnix'] },
      expected: '/usr/bin/tarnix',
    },
    {
      name: 'no setting: beside the server found on PATH, through its link, before PATH',
      setting: '',
      system: {
        pathVariable: '/usr/local/bin:/usr/bin',
        files: [...installed, '/usr/local/bin/tarnix-lsp', '/usr/bin/tarnix'],
        links: { '/usr/local/bin/tarnix-lsp': '/opt/t/bin/tarnix-lsp' },
      },
      expected: '/opt/t/bin/tarnix',
    },
    {
      name: 'a bare name in the setting: beside what PATH gives for it',
      setting: 'tarnix-lsp',
      system: { pathVariable: '/usr/bin:/opt/t/bin', files: [...installed, '/usr/bin/tarnix'] },
      expected: '/opt/t/bin/tarnix',
    },
  ];
  for (const c of cases) {
    assert.strictEqual(findCompanion('tarnix', c.setting, system(c.system)), c.expected, c.name);
  }
  // The server found beside a linked tarnix on PATH brings the checker from there too.
  const besideTarnix = system({
    pathVariable: '/usr/local/bin',
    files: [...installed, '/usr/local/bin/tarnix'],
    links: { '/usr/local/bin/tarnix': '/opt/t/bin/tarnix' },
  });
  assert.strictEqual(findCompanion('tarnix-check', '', besideTarnix), '/opt/t/bin/tarnix-check');
  assert.strictEqual(findCompanion('tarnix-dap', '', system({ pathVariable: '/usr/bin', files: installed })), null);
});
