// Tokenises the example scripts with the tarnix TextMate grammar and checks the
// scopes given to command words, quoted texts, numbers and comment lines.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tokenize } = require('./tokenize');

const examplesDir = path.join(__dirname, '..', '..', 'examples');

// The core's command table, as the build writes it (TARNIX_COMMAND_TABLE names the file).
const commandTable = JSON.parse(fs.readFileSync(process.env.TARNIX_COMMAND_TABLE, 'utf8')).commands;
const COMMANDS = new Set(commandTable.map((c) => c.word));
const GUARDABLE = new Set(commandTable.filter((c) => c.guardable).map((c) => c.word));
const grammar = JSON.parse(
  fs.readFileSync(path.join(__dirname, '..', 'tarnix.tmLanguage.json'), 'utf8'));

function hasScope(token, scope) {
  return token.scopes.some((s) => s === scope || s.startsWith(scope + '.'));
}

// The tokens that make up text[start, end); fails unless token borders fall on
// start and end exactly.
function tokensOver(line, start, end) {
  const covered = line.tokens.filter((t) => t.end > start && t.start < end);
  assert.ok(covered.length > 0, `no token at ${start} in ${JSON.stringify(line.text)}`);
  assert.equal(covered[0].start, start,
    `a token straddles the start of ${JSON.stringify(line.text.slice(start, end))} ` +
    `in ${JSON.stringify(line.text)}`);
  assert.equal(covered[covered.length - 1].end, end,
    `a token straddles the end of ${JSON.stringify(line.text.slice(start, end))} ` +
    `in ${JSON.stringify(line.text)}`);
  return covered;
}

function assertFragment(line, fragment, scope, { present = true, from = 0 } = {}) {
  const start = line.text.indexOf(fragment, from);
  assert.ok(start >= 0, `${JSON.stringify(fragment)} not in ${JSON.stringify(line.text)}`);
  const end = start + fragment.length;
  if (present) {
    for (const t of tokensOver(line, start, end)) {
      assert.ok(hasScope(t, scope),
        `${JSON.stringify(t.text)} in ${JSON.stringify(line.text)} lacks ${scope}: ${t.scopes}`);
    }
  } else {
    const covered = line.tokens.filter((t) => t.end > start && t.start < end);
    for (const t of covered) {
      assert.ok(!hasScope(t, scope),
        `${JSON.stringify(t.text)} in ${JSON.stringify(line.text)} has ${scope}: ${t.scopes}`);
    }
  }
}

function exampleFiles() {
  return fs.readdirSync(examplesDir).filter((f) => f.endsWith('.tnx')).sort();
}

async function exampleLine(file, text) {
  const lines = await tokenize(fs.readFileSync(path.join(examplesDir, file), 'utf8'));
  const line = lines.find((l) => l.text === text);
  assert.ok(line, `${file} has no line ${JSON.stringify(text)}`);
  return line;
}

// The command word of a line and where it stands, found as the interpreter finds it:
// the first space-separated word after leading spaces, compared in upper case.
function commandWord(text, from = 0) {
  let start = from;
  while (text[start] === ' ') start++;
  let end = text.indexOf(' ', start);
  if (end < 0) end = text.length;
  return { word: text.slice(start, end).toUpperCase(), start, end };
}

// The command words a repository rule of the grammar begins with, upper-cased:
// "(?i)(?:^|\\G) *(fireln|fire)(?= |$)" begins with FIRELN and FIRE.
function wordsOfRule(name) {
  const rule = grammar.repository[name];
  assert.ok(rule, `the grammar has no rule ${name}`);
  if (rule.patterns && !rule.begin) {
    return rule.patterns.flatMap((p) => wordsOfRule(p.include.slice(1)));
  }
  const found = /\(\?i\)\(\?:\^\|\\G\) \*\(([a-z|]+)\)/.exec(rule.begin || '');
  assert.ok(found, `rule ${name} does not begin with command words: ${rule.begin}`);
  return found[1].toUpperCase().split('|');
}

test('the grammar has a rule for each command of the core, and guards what it may guard', () => {
  assert.ok(COMMANDS.size >= 15, `only ${COMMANDS.size} commands in the table`);
  const statement = wordsOfRule('statement');
  assert.deepEqual([...new Set(statement)].sort(), [...COMMANDS].sort());
  assert.equal(statement.length, COMMANDS.size, 'a command word has two rules');
  assert.deepEqual(wordsOfRule('guardable').sort(), [...GUARDABLE].sort());
  for (const command of commandTable) {
    assert.ok(command.synopsis.length > 0 && command.description.startsWith(command.word),
      `${command.word} has no synopsis`);
  }
});

test('the examples are there to check', () => {
  assert.ok(exampleFiles().length >= 6, `only ${exampleFiles().length} examples`);
});

test('in every example, every line holding # is one comment token', async () => {
  for (const file of exampleFiles()) {
    const lines = await tokenize(fs.readFileSync(path.join(examplesDir, file), 'utf8'));
    for (const line of lines) {
      if (!line.text.includes('#')) {
        for (const t of line.tokens) {
          assert.ok(!hasScope(t, 'comment'), `${file}: ${JSON.stringify(line.text)} has a comment`);
        }
        continue;
      }
      const comment = line.tokens.filter((t) => hasScope(t, 'comment.line.number-sign'));
      assert.equal(comment.map((t) => t.text).join(''), line.text, `${file}: ${line.text}`);
      assert.equal(comment.length, line.tokens.length, `${file}: ${line.text}`);
    }
  }
});

test('in every example, every command word, guarded ones included, is a keyword', async () => {
  let checked = 0;
  for (const file of exampleFiles()) {
    const lines = await tokenize(fs.readFileSync(path.join(examplesDir, file), 'utf8'));
    for (const line of lines) {
      if (line.text.includes('#') || line.text.trim() === '') continue;
      const words = [commandWord(line.text)];
      if (words[0].word === 'CHECK' && line.text.includes(')')) {
        words.push(commandWord(line.text, line.text.indexOf(')') + 1));
      } else if (words[0].word === 'CHECKFAIL') {
        words.push(commandWord(line.text, words[0].end));
      }
      words.forEach(({ word, start, end }, i) => {
        const known = i === 0 ? COMMANDS.has(word) : GUARDABLE.has(word);
        assert.ok(known, `${file}: ${JSON.stringify(line.text)}: ${word} is no command here`);
        for (const t of tokensOver(line, start, end)) {
          assert.ok(hasScope(t, 'keyword'), `${file}: ${word} in ${line.text}: ${t.scopes}`);
        }
        checked++;
      });
    }
  }
  assert.ok(checked > 50, `only ${checked} command words seen`);
});

test('in every example, a quoted operand is one string from first to last quote', async () => {
  for (const file of exampleFiles()) {
    const lines = await tokenize(fs.readFileSync(path.join(examplesDir, file), 'utf8'));
    for (const line of lines) {
      if (line.text.includes('#')) continue;
      const { word, end } = commandWord(line.text);
      let operand;
      if (word === 'FIRE' || word === 'FIRELN') operand = line.text.slice(end).trim();
      else if (word === 'FORCE') operand = line.text.slice(line.text.indexOf('=') + 1).trim();
      if (!operand || !operand.startsWith('"')) continue;
      const start = line.text.lastIndexOf(operand);
      const tokens = tokensOver(line, start, start + operand.length);
      for (const t of tokens) {
        assert.ok(hasScope(t, 'string.quoted.double'), `${file}: ${t.text} in ${line.text}`);
      }
      assert.ok(hasScope(tokens[0], 'punctuation.definition.string.begin'));
      assert.ok(hasScope(tokens[tokens.length - 1], 'punctuation.definition.string.end'));
    }
  }
});

test('particular tokens of the examples', async () => {
  const cases = [
    // [file, line, fragment, scope]
    ['hello.tnx', 'FIRELN "Hello, world!"', 'FIRELN', 'keyword.other.fire.tarnix'],
    ['hello.tnx', 'FIRELN "Hello, world!"', '"Hello, world!"', 'string.quoted.double.tarnix'],
    ['hello.tnx', 'NUKE', 'NUKE', 'keyword.control.nuke.tarnix'],
    ['text.tnx', 'FIRELN "She said "hi" and left."', '"She said "hi" and left."',
      'string.quoted.double.tarnix'],
    ['text.tnx', 'FORCE greeting = "Hello, "', 'greeting', 'variable.other.tarnix'],
    ['text.tnx', 'FORCE greeting = "Hello, "', '=', 'keyword.operator.assignment.tarnix'],
    ['text.tnx', 'FORCE greeting = "Hello, "', '"Hello, "', 'string.quoted.double.tarnix'],
    ['text.tnx', 'TEXT copy', 'TEXT', 'keyword.other.declaration.tarnix'],
    ['text.tnx', 'TEXT copy', 'copy', 'variable.other.declaration.tarnix'],
    ['text.tnx', 'FIRELN "this line is dropped, # and all"',
      'FIRELN "this line is dropped, # and all"', 'comment.line.number-sign.tarnix'],
    ['conditions.tnx', 'CHECK (age > 17) FIRELN "adult"', 'CHECK',
      'keyword.control.conditional.tarnix'],
    ['conditions.tnx', 'CHECK (age > 17) FIRELN "adult"', '>',
      'keyword.operator.comparison.tarnix'],
    ['conditions.tnx', 'CHECK (age > 17) FIRELN "adult"', '17', 'constant.numeric.tarnix'],
    ['conditions.tnx', 'CHECK (age > 17) FIRELN "adult"', 'FIRELN', 'keyword.other.fire.tarnix'],
    ['conditions.tnx', 'CHECK (age > 17) FIRELN "adult"', '"adult"',
      'string.quoted.double.tarnix'],
    ['conditions.tnx', 'CHECK (fruit < "banana") FIRELN "apple sorts before banana"',
      '"banana"', 'string.quoted.double.tarnix'],
    ['conditions.tnx', 'CHECK (fruit < "banana") FIRELN "apple sorts before banana"',
      '"apple sorts before banana"', 'string.quoted.double.tarnix'],
    ['conditions.tnx', 'CHECKFAIL FIRELN "minor"', 'CHECKFAIL',
      'keyword.control.conditional.tarnix'],
    ['conditions.tnx', 'CHECKFAIL FIRELN "minor"', 'FIRELN', 'keyword.other.fire.tarnix'],
    ['conditions.tnx', 'CHECK (temperature != 37) FIRELN "temperature is not 37"', '!=',
      'keyword.operator.comparison.tarnix'],
    ['conditions.tnx', 'CHECK (score > 100) ENGAGE score = score + 1', 'ENGAGE',
      'keyword.other.engage.tarnix'],
    ['conditions.tnx', 'FORCE temperature = 36.6', '36.6', 'constant.numeric.tarnix'],
    ['arithmetic.tnx', 'ENGAGE top = top + 1', 'top', 'variable.other.tarnix'],
    ['arithmetic.tnx', 'ENGAGE top = top + 1', '+', 'keyword.operator.arithmetic.tarnix'],
    ['arithmetic.tnx', 'ENGAGE top = top + 1', '1', 'constant.numeric.tarnix'],
    ['arithmetic.tnx', 'ENGAGE big = 1234567 + 0.4', '0.4', 'constant.numeric.tarnix'],
    ['arithmetic.tnx', 'FORCE top = 2147483647', '2147483647', 'constant.numeric.tarnix'],
    ['arithmetic.tnx', 'FIRE "10 / 3 = "', '"10 / 3 = "', 'string.quoted.double.tarnix'],
    ['labels.tnx', 'TELEPORT middle', 'TELEPORT', 'keyword.control.teleport.tarnix'],
    ['labels.tnx', 'TELEPORT middle', 'middle', 'entity.name.label.tarnix'],
    ['labels.tnx', 'LABEL finish', 'finish', 'entity.name.label.tarnix'],
    ['labels.tnx', 'CHECK (ready == 1) TELEPORT finish', 'TELEPORT',
      'keyword.control.teleport.tarnix'],
    ['labels.tnx', 'CHECK (ready == 1) TELEPORT finish', 'finish', 'entity.name.label.tarnix'],
    ['loops.tnx', 'LOOP spin (rounds TIMES)', 'LOOP', 'keyword.control.loop.tarnix'],
    ['loops.tnx', 'LOOP spin (rounds TIMES)', 'spin', 'entity.name.loop.tarnix'],
    ['loops.tnx', 'LOOP spin (rounds TIMES)', 'TIMES', 'keyword.other.times.tarnix'],
    ['loops.tnx', 'ENDLOOP spin', 'spin', 'entity.name.loop.tarnix'],
    ['shared_counter.tnx', 'LOOP first (3 TIMES)', '3', 'constant.numeric.tarnix'],
  ];
  for (const [file, text, fragment, scope] of cases) {
    assertFragment(await exampleLine(file, text), fragment, scope);
  }
  // Text inside a quoted literal is not tokenised further.
  const quoted = await exampleLine('arithmetic.tnx', 'FIRE "10 / 3 = "');
  assertFragment(quoted, '10', 'constant.numeric', { present: false });
  assertFragment(quoted, '/', 'keyword.operator', { present: false });
  const word = await exampleLine('text.tnx', 'FIRELN "She said "hi" and left."');
  assertFragment(word, 'said', 'keyword', { present: false });
});

test('command words in any letter case, and words that are no command', async () => {
  const cases = [
    // [line, fragment, is it a keyword]
    ['fireln "x"', 'fireln', true],
    ['Nuke', 'Nuke', true],
    ['   EnGaGe x = x + 1', 'EnGaGe', true],
    ['  checkfail fire "y"', 'checkfail', true],
    ['  checkfail fire "y"', 'fire', true],
    ['check (a < 5) Teleport done', 'Teleport', true],
    ['loop spin (3 times)', 'times', true],
    ['NUKE now', 'NUKE', true],
    ['FIRE2 "x"', 'FIRE2', false],
    ['FIRE"x"', 'FIRE', false],
    ['CHECK(a < 5) NUKE', 'CHECK', false],
    ['CHECK(a < 5) NUKE', 'NUKE', false],
    ['CHECK (a < 5) SIMPLE b', 'SIMPLE', false],
    ['CHECKFAIL LOOP x (2 TIMES)', 'LOOP', false],
    ['PRINT "hello"', 'PRINT', false],
    ['FIRE "NUKE"', 'NUKE', false],
    ['LABEL FIRE', 'FIRE', false],
  ];
  for (const [text, fragment, keyword] of cases) {
    const [line] = await tokenize(text);
    assertFragment(line, fragment, 'keyword', { present: keyword });
  }
});

test('comment lines, quoted texts and numbers outside the examples', async () => {
  const cases = [
    // [line, fragment, scope]
    ['SIMPLE x # not a declaration', 'SIMPLE x # not a declaration', 'comment.line'],
    ['FIRELN "a # inside quotes"', 'FIRELN "a # inside quotes"', 'comment.line'],
    ['#', '#', 'comment.line'],
    ['FIRELN ""', '""', 'string.quoted.double'],
    ['FIRELN "', '"', 'string.quoted.double'],
    ['FIRE "  padded  "', '"  padded  "', 'string.quoted.double'],
    ['CHECK (t == "a") FIRELN "b"', '"a"', 'string.quoted.double'],
    ['ENGAGE x = 5 - -3', '-3', 'constant.numeric'],
    ['ENGAGE d = 2 * 1e-5', '1e-5', 'constant.numeric'],
    ['ENGAGE d = .5 * 2', '.5', 'constant.numeric'],
    ['STUN 1500', '1500', 'constant.numeric'],
  ];
  for (const [text, fragment, scope] of cases) {
    const [line] = await tokenize(text);
    assertFragment(line, fragment, scope);
  }
  // A digit inside a name is no number.
  const [named] = await tokenize('ENGAGE x9 = x9 + 1');
  assertFragment(named, '9', 'constant.numeric', { present: false });
  // A comment line does not leak into the next line.
  const lines = await tokenize('# heading\nFIRELN "x"');
  assertFragment(lines[1], 'FIRELN', 'keyword.other.fire.tarnix');
  assertFragment(lines[1], 'FIRELN', 'comment', { present: false });
});
