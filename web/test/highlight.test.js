// The playground's highlighter against the editor grammar: every character of every
// line of the examples and the test scripts, and of some awkward lines, gets the same
// kind from both; and a command it has no rules for is refused.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tokenize } = require('../../editors/test/tokenize');
const { createHighlighter } = require('../site/highlight');

// The core's command table, as the main build writes it (TARNIX_COMMAND_TABLE names it).
const commands = JSON.parse(fs.readFileSync(process.env.TARNIX_COMMAND_TABLE, 'utf8')).commands;
const { tokenizeLine } = createHighlighter(commands);

const root = path.join(__dirname, '..', '..');

// The playground's kind of a grammar token: its innermost scope that has one.
const kindOfScope = [
  ['comment', 'comment'],
  ['keyword.operator', 'operator'],
  ['keyword', 'keyword'],
  ['string', 'string'],
  ['constant.numeric', 'number'],
  ['variable', 'variable'],
  ['entity.name', 'name'],
];
function grammarKind(scopes) {
  for (const scope of [...scopes].reverse()) {
    for (const [prefix, kind] of kindOfScope) {
      if (scope === prefix || scope.startsWith(prefix + '.')) return kind;
    }
  }
  return 'plain';
}

// One kind per character: "plain" where no token is.
function kindsOf(text, tokens, kindOf) {
  const kinds = new Array(text.length).fill('plain');
  for (const token of tokens) {
    for (let i = token.start; i < token.end; i++) kinds[i] = kindOf(token);
  }
  return kinds;
}

function scriptFiles(folder) {
  return fs.readdirSync(folder, { recursive: true })
    .filter((file) => file.endsWith('.tnx') || file.endsWith('.cases'))
    .map((file) => path.join(folder, file));
}

const awkwardLines = [
  'fireln "lower case"', 'FiReLn "mixed"', '  NUKE', 'NUKE now', 'NUKEX', 'FIRE\t"tab"',
  'ENGAGE x = y = 3', 'ENGAGE total = total + -2.5e3', 'ENGAGE x=1', 'FORCE name = "a "b" c"',
  'FIRE "unclosed', 'FIRE x-1', 'FIRE 1.5.5', 'CHECK (a == "x)") FIRELN "y"',
  'CHECK a < 3) TELEPORT end', 'CHECK (n != -1)FIRE n', 'CHECK (n > 1)', 'CHECK',
  'CHECKFAIL CHECK (a) FIRE 1', 'CHECKFAIL  stun 2', 'LOOP spin (n TIMES)', 'loop l (3 times)',
  'LOOP', 'ENDLOOP  spin  ', 'LABEL   a label  ', 'TELEPORT end', 'SIMPLE 9lives',
  'DECIMAL rate=2', 'TEXT t', 'STUN -1e99', 'BOGUS 1 "x"', '', '   ', '# all comment',
  'FIRELN "x" # y', 'FIRE .5', 'FIRE a.5', 'FIRE é1', 'FIRE "é" + 2',
];

test('the highlighter gives every character the kind the grammar gives it', async () => {
  const sources = [
    ...scriptFiles(path.join(root, 'examples')),
    ...scriptFiles(path.join(root, 'tests', 'scripts')),
  ];
  const texts = sources.map((file) => [file, fs.readFileSync(file, 'utf8')]);
  texts.push(['awkward lines', awkwardLines.join('\n')]);
  let compared = 0;
  for (const [file, text] of texts) {
    for (const line of await tokenize(text)) {
      const expected = kindsOf(line.text, line.tokens, (t) => grammarKind(t.scopes));
      const actual = kindsOf(line.text, tokenizeLine(line.text), (t) => t.kind);
      assert.deepEqual(actual, expected, `${path.relative(root, file)}: ${JSON.stringify(line.text)}`);
      compared++;
    }
  }
  assert.ok(compared > 500, `only ${compared} lines compared`);
});

test('a command of the table without rules is refused rather than left plain', () => {
  assert.throws(() => createHighlighter([...commands, { word: 'BLINK', guardable: true }]),
    /no highlighting rules for BLINK/);
});
