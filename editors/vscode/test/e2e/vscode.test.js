// Drives the installed extension in code-server as a user would, from the system
// Chromium: keys, the command palette, and what the workbench shows. run.sh starts
// code-server and sets the environment this reads.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const url = process.env.TARNIX_CODE_SERVER_URL;
const workspace = process.env.TARNIX_WORKSPACE;
const tarnix = path.join(process.env.TARNIX_PREFIX, 'bin', 'tarnix');
const tarnixCheck = path.join(process.env.TARNIX_PREFIX, 'bin', 'tarnix-check');
const screenshots = process.env.TARNIX_SCREENSHOTS;
const machineSettings = process.env.TARNIX_MACHINE_SETTINGS;
const patience = 30_000;

let browser;
let page;

async function screenshot(name) {
  await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
}

async function runCommand(title) {
  await page.keyboard.press('F1');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor({ state: 'visible' });
  await input.fill(`>${title}`);
  // Enter runs the focused row: wait until the list has filtered down to the command.
  const row = page.locator('.quick-input-list .monaco-list-row.focused', { hasText: title });
  await row.waitFor({ state: 'visible', timeout: patience });
  await page.keyboard.press('Enter');
  await input.waitFor({ state: 'hidden' });
}

async function openFile(name) {
  if (!(await page.locator('.explorer-folders-view').isVisible())) {
    await page.keyboard.press('Control+Shift+E');
  }
  await page.locator('.explorer-folders-view .monaco-list-row', { hasText: name }).click();
  await page
    .locator('.tab.active', { hasText: name })
    .waitFor({ state: 'visible', timeout: patience });
  await page.locator('.editor-instance .monaco-editor textarea').first().focus();
}

// LINE and COLUMN 1-based, as the Go to Line box takes them.
async function goTo(line, column = 1) {
  await page.keyboard.press('Control+G');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor({ state: 'visible' });
  await input.fill(`:${line}:${column}`);
  await page.keyboard.press('Enter');
  await input.waitFor({ state: 'hidden' });
}

// The cursor's line as the status bar shows it.
async function cursorLine() {
  const text = await page.locator('#status\\.editor\\.selection').innerText();
  return Number(text.match(/Ln (\d+),/)[1]);
}

// The colour of the rendered token of the visible editor whose text is TEXT (the
// editor renders spaces as no-break spaces).
async function colourOf(text) {
  const colour = await page.evaluate((wanted) => {
    for (const span of document.querySelectorAll('.editor-instance .view-line span span')) {
      if (span.textContent.replace(/\u00a0/g, ' ') === wanted) return getComputedStyle(span).color;
    }
    return null;
  }, text);
  assert.ok(colour, `no token "${text}" in the editor`);
  return colour;
}

// The CLI's message for a script that fails ("Interpreter exception: [MESSAGE] ..."), as
// the tools show it beside its line: without "Error: " before it or " on line N" after.
function cliMessage(file) {
  const run = spawnSync(tarnix, [file], { encoding: 'utf8' });
  const match = run.stderr.match(/^Interpreter exception: \[(.*)\] reading script /m);
  assert.ok(match, `tarnix did not report an error for ${file}: ${run.stderr}`);
  return match[1].replace(/^Error: /, '').replace(/ on line \d+$/, '');
}

// A test that leaves a screenshot of the workbench when it fails.
function scenario(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (error) {
      await screenshot(`failed-${name.replace(/[^A-Za-z]+/g, '-').slice(0, 40)}`);
      throw error;
    }
  });
}

// Every line PRINTED shows in the active terminal, in order. Rows are joined first,
// since a long line (a banner's path) wraps there; the terminal is read until it shows
// them all, as a run that clears it first may still be starting.
async function assertTerminalShows(printed) {
  const rows = page.locator('.terminal-wrapper.active .xterm-rows');
  await rows.waitFor({ state: 'visible', timeout: patience });
  const lines = printed.split('\n').filter((line) => line);
  const shownInOrder = (wanted) => {
    const shown = (document.querySelector('.terminal-wrapper.active .xterm-rows')?.innerText || '')
      .replace(/\n/g, '')
      .replace(/\u00a0/g, ' ');
    let from = 0;
    for (const line of wanted) {
      const at = shown.indexOf(line, from);
      if (at < 0) return false;
      from = at + line.length;
    }
    return true;
  };
  try {
    await page.waitForFunction(shownInOrder, lines, { timeout: patience });
  } catch (error) {
    const shown = (await rows.innerText()).replace(/\n/g, '').replace(/\u00a0/g, ' ');
    assert.fail(`the terminal does not show, in order, ${JSON.stringify(lines)}:\n${shown}`);
  }
}

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.TARNIX_CHROMIUM,
    args: ['--no-sandbox'],
  });
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // code-server may need a moment after its process starts.
  for (let attempt = 0; ; attempt++) {
    try {
      await page.goto(url);
      break;
    } catch (error) {
      if (attempt === 60) throw error;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
  await page.locator('.monaco-workbench').waitFor({ timeout: patience });
  await page.locator('.explorer-folders-view').waitFor({ timeout: patience });
});

after(async () => {
  if (browser) await browser.close();
});

scenario('a script opens in the tarnix mode with its words and texts coloured', async () => {
  await openFile('highlight.tnx');
  await page
    .locator('#status\\.editor\\.mode', { hasText: 'tarnix' })
    .waitFor({ timeout: patience });

  // The scopes the grammar gave, as the workbench's own token inspector lists them.
  const scopes = [
    { line: 6, column: 2, word: 'FIRELN', scope: 'keyword.other.fire.tarnix' },
    { line: 3, column: 15, word: '"world"', scope: 'string.quoted.double.tarnix' },
    { line: 4, column: 2, word: 'LOOP', scope: 'keyword.control.loop.tarnix' },
    { line: 1, column: 3, word: 'greet.tnx', scope: 'comment.line.number-sign.tarnix' },
  ];
  for (const { line, column, word, scope } of scopes) {
    await goTo(line, column);
    await runCommand('Developer: Inspect Editor Tokens and Scopes');
    const widget = page.locator('.token-inspect-widget');
    await widget.waitFor({ state: 'visible', timeout: patience });
    // The server's colours come a moment later than the grammar's.
    await page.waitForFunction(
      () => !/Loading/.test(document.querySelector('.token-inspect-widget')?.innerText || 'Loading'),
      null,
      { timeout: patience },
    );
    const shown = await widget.innerText();
    assert.match(shown, new RegExp(scope.replace(/\./g, '\\.')), `${word} on line ${line}`);
    assert.match(shown, /source\.tarnix/);
    await page.keyboard.press('Escape');
    await widget.waitFor({ state: 'hidden' });
  }

  const keyword = await colourOf('FIRELN');
  const text = await colourOf('"Hello, "');
  // The server's colours part the name from the blank before it.
  const name = await colourOf('name');
  const comment = await colourOf('# greet.tnx: prints a greeting three times.');
  assert.notStrictEqual(keyword, name, 'a command word stands out from a plain name');
  assert.notStrictEqual(text, name, 'a text stands out from a plain name');
  assert.notStrictEqual(keyword, text);
  assert.notStrictEqual(comment, keyword);
  await screenshot('highlighting');
});

scenario('an error shows in Problems on its file line with the message tarnix gives, until fixed', async () => {
  const message = cliMessage(path.join(workspace, 'problems.tnx'));
  await openFile('problems.tnx');
  await page.keyboard.press('Control+Shift+M');
  const problems = page.locator('.markers-panel');
  const marker = problems.locator('.monaco-list-row', { hasText: message });
  await marker.waitFor({ state: 'visible', timeout: patience });
  // The language counts it as line 5, which is the file's eighth.
  assert.match(await marker.innerText(), /\[Ln 8, Col 1\]/);
  assert.strictEqual(await problems.locator('.monaco-list-row', { hasText: message }).count(), 1);
  await page.locator('.squiggly-error').first().waitFor({ timeout: patience });
  await screenshot('problems');

  await page.locator('.editor-instance .monaco-editor textarea').first().focus();
  await goTo(8);
  await page.keyboard.press('Shift+End');
  // The closing quote that the editor adds is typed over.
  await page.keyboard.type('FIRELN "two"');
  await marker.waitFor({ state: 'detached', timeout: patience });
  assert.strictEqual(await page.locator('.squiggly-error').count(), 0);
  await page.keyboard.press('Control+S');
});

scenario('hover shows a variable’s value; go to definition goes from TELEPORT to LABEL', async () => {
  await openFile('navigate.tnx');
  await goTo(3, 9); // on "total" in ENGAGE total = total + 2
  await page.keyboard.press('Control+K');
  await page.keyboard.press('Control+I');
  const hover = page.locator('.monaco-hover:not(.hidden) .monaco-hover-content');
  await hover.waitFor({ state: 'visible', timeout: patience });
  const shown = await hover.innerText();
  assert.match(shown, /\btotal\b/);
  assert.match(shown, /\b42\b/, `the value after ENGAGE: ${shown}`);
  await page.waitForTimeout(300); // the hover fades in
  await screenshot('hover');
  await page.keyboard.press('Escape');

  await goTo(4, 11); // on "report" in TELEPORT report
  await page.keyboard.press('F12');
  await page.waitForFunction(
    () => /Ln 6,/.test(document.querySelector('#status\\.editor\\.selection')?.innerText || ''),
    null,
    { timeout: patience },
  );
  assert.strictEqual(await cursorLine(), 6);
});

scenario('the server colours a dropped line as a comment and hints what each line fixed', async () => {
  await openFile('rename.tnx');
  // The grammar colours the text of a line dropped for its "#" as a text; the server
  // knows the line is dropped.
  const comment = await colourOf('# Counts up, then says so.');
  const droppedColours = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.editor-instance .view-line span span')]
        .filter((span) => span.textContent.includes('Item'))
        .map((span) => getComputedStyle(span).color),
    );
  for (let tries = 0; !(await droppedColours()).every((colour) => colour === comment); tries++) {
    assert.ok(tries < 100, `the dropped line is ${await droppedColours()}, a comment ${comment}`);
    await page.waitForTimeout(300);
  }
  assert.notStrictEqual((await droppedColours()).length, 0);
  // Spaces show as no-break spaces.
  await page.waitForFunction(
    () =>
      (document.querySelector('.editor-instance .view-lines')?.textContent || '')
        .replace(/\u00a0/g, ' ')
        .includes('total is now 42.'),
    null,
    { timeout: patience },
  );
  await screenshot('colours-and-hints');
});

scenario('F2 renames a variable used on three lines, and Shift+F12 lists its references', async () => {
  await openFile('rename.tnx');
  await goTo(6, 9); // on "total" in FIRELN total
  await page.keyboard.press('Shift+F12');
  const peek = page.locator('.peekview-widget');
  await peek.waitFor({ timeout: patience });
  await page.waitForFunction(
    () => /References \(5\)/.test(document.querySelector('.peekview-widget')?.innerText || ''),
    null,
    { timeout: patience },
  );
  await screenshot('references');
  await page.keyboard.press('Escape');
  await peek.waitFor({ state: 'hidden', timeout: patience });

  await goTo(2, 9);
  await page.keyboard.press('F2');
  const box = page.locator('.rename-box input');
  await box.waitFor({ timeout: patience });
  await box.fill('sum');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    () => {
      const shown = (document.querySelector('.editor-instance .view-lines')?.innerText || '').replace(/\u00a0/g, ' ');
      return shown.includes('ENGAGE sum = sum + 2') && shown.includes('FIRELN sum') && !shown.includes('total');
    },
    null,
    { timeout: patience },
  );
  await screenshot('rename');
  await page.keyboard.press('Control+S');
});

scenario('Format Document gives the one layout, and a save formats what was typed', async () => {
  await openFile('format.tnx');
  // From the palette: in a browser Shift+Alt+F opens the menu bar.
  await runCommand('Format Document');
  // The lines as shown (an inlay hint shows within its line, after the text).
  await page.waitForFunction(
    () => {
      const lines = [...document.querySelectorAll('.editor-instance .view-line')].map((line) =>
        line.textContent.replace(/\u00a0/g, ' '),
      );
      return (
        lines.some((line) => line.startsWith('    FIRE n')) &&
        lines.some((line) => line.startsWith('FORCE n = 2')) &&
        !lines.some((line) => /^(simple|force|loop|fire|endloop|nuke)/.test(line))
      );
    },
    null,
    { timeout: patience },
  );
  // A line typed as it comes is saved in the layout.
  await goTo(6);
  await page.keyboard.press('Home');
  await page.keyboard.type('fireln   n');
  await page.keyboard.press('Escape'); // the completions offered as it is typed
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+S');
  const saved = () => fs.readFileSync(path.join(workspace, 'format.tnx'), 'utf8');
  const layout = 'SIMPLE n\nFORCE n = 2\nLOOP l (2 TIMES)\n    FIRE n\nENDLOOP l\nFIRELN n\nNUKE\n';
  for (let tries = 0; saved() !== layout; tries++) {
    assert.ok(tries < 300, `the saved file: ${JSON.stringify(saved())}`);
    await page.waitForTimeout(100);
  }
});

scenario('Run script prints the script’s output in a terminal', async () => {
  const file = path.join(workspace, 'highlight.tnx');
  const printed = execFileSync(tarnix, [file], { cwd: workspace, encoding: 'utf8' });
  await openFile('highlight.tnx');
  await runCommand('tarnix: Run script');
  await assertTerminalShows(printed);
  await screenshot('run-script');
});

scenario('Check script prints what tarnix-check finds', async () => {
  const file = path.join(workspace, 'navigate.tnx');
  const run = spawnSync(tarnixCheck, [file], { cwd: workspace, encoding: 'utf8' });
  assert.match(run.stdout, /navigate\.tnx:5:1: warning: /, 'the fixture has its warning');
  await openFile('navigate.tnx');
  await runCommand('tarnix: Check script');
  await assertTerminalShows(run.stdout);
  await screenshot('check-script');
});

scenario('F5 without a launch.json stops at a breakpoint and shows the variables', async () => {
  const printed = execFileSync(tarnix, [path.join(workspace, 'debug.tnx')], { encoding: 'utf8' });
  await openFile('debug.tnx');
  await goTo(6); // FIRELN "tick", inside the loop
  await page.keyboard.press('F9');
  await page.locator('.codicon-debug-breakpoint').first().waitFor({ timeout: patience });
  await page.keyboard.press('F5');

  const variables = page.locator('[id="workbench.debug.variablesView"], .debug-variables');
  const row = (text) => variables.locator('.monaco-list-row', { hasText: text }).first();
  for (const [name, value] of [['rounds', '2'], ['half', '0.5']]) {
    await row(name).waitFor({ timeout: patience });
    const shown = (await row(name).innerText()).replace(/\s+/g, ' ');
    assert.strictEqual(shown, `${name} = ${value}`);
  }
  const stack = page.locator('[id="workbench.debug.callStackView"], .debug-call-stack');
  assert.match(await stack.innerText(), /debug\.tnx\s*6:/);
  await page.locator('.debug-top-stack-frame-line').first().waitFor({ timeout: patience });

  // The scope Run holds the loop counter, which the second stop, on the next pass,
  // shows one lower.
  await variables.locator('.monaco-list-row', { hasText: /^\s*Run\s*$/ }).click();
  const counter = row('counter');
  await counter.waitFor({ timeout: patience });
  const countOf = async () => Number((await counter.innerText()).match(/(-?\d+)\s*$/)[1]);
  const firstPass = await countOf();
  await screenshot('debugger');

  await page.keyboard.press('F5');
  await page.waitForFunction(
    ({ before }) => {
      const rows = [...document.querySelectorAll('.monaco-list-row')];
      const shown = rows.map((r) => r.innerText).find((t) => /counter/.test(t)) || '';
      const now = shown.match(/(-?\d+)\s*$/);
      return now && Number(now[1]) !== before;
    },
    { before: firstPass },
    { timeout: patience },
  );
  assert.strictEqual(await countOf(), firstPass - 1);
  await page.keyboard.press('F5');
  await page.locator('.debug-toolbar').waitFor({ state: 'hidden', timeout: patience });
  const consoleText = await page.locator('.repl').innerText();
  for (const line of printed.split('\n').filter((l) => l && !l.includes('debug.tnx'))) {
    assert.ok(consoleText.includes(line), `"${line}" is missing from the debug console:\n${consoleText}`);
  }
});

scenario('a breakpoint on the loop counter stops on the last pass, and the run steps back', async () => {
  const printed = execFileSync(tarnix, [path.join(workspace, 'debug.tnx')], { encoding: 'utf8' });
  await openFile('debug.tnx');
  await runCommand('Remove All Breakpoints');
  await goTo(6); // FIRELN "tick": the loop runs twice, the counter at 2, then 1
  await runCommand('Debug: Add Conditional Breakpoint...');
  // The widget's input takes the keys once it has the focus, not the editor beneath.
  const input = page.locator('.breakpoint-widget .inputContainer');
  await input.waitFor({ timeout: patience });
  await input.click();
  await page.locator('.breakpoint-widget .inputContainer .monaco-editor.focused').waitFor({ timeout: patience });
  await page.keyboard.type('loop counter < 2');
  await page.keyboard.press('Enter');
  await page.locator('.codicon-debug-breakpoint-conditional').first().waitFor({ timeout: patience });
  await page.keyboard.press('F5');

  const stack = page.locator('[id="workbench.debug.callStackView"], .debug-call-stack');
  const variables = page.locator('[id="workbench.debug.variablesView"], .debug-variables');
  // Where the run stands: the top frame's line and the Run scope's loop counter.
  const stopsAt = async (line, counter) => {
    await page.waitForFunction(
      (wanted) => new RegExp(`debug\\.tnx\\s*${wanted}:`).test(
        document.querySelector('[id="workbench.debug.callStackView"], .debug-call-stack')?.innerText || ''),
      line,
      { timeout: patience },
    );
    const run = variables.locator('.monaco-list-row', { hasText: /^\s*Run\s*$/ });
    if ((await run.getAttribute('aria-expanded')) !== 'true') await run.click();
    const row = variables.locator('.monaco-list-row', { hasText: 'loop counter' }).first();
    await page.waitForFunction(
      (wanted) => [...document.querySelectorAll('.monaco-list-row')]
        .some((each) => new RegExp(`loop counter\\s*=\\s*${wanted}\\s*$`).test(each.innerText)),
      counter,
      { timeout: patience },
    );
    assert.match((await row.innerText()).replace(/\s+/g, ' '), new RegExp(`loop counter = ${counter}$`));
    assert.match(await stack.innerText(), new RegExp(`debug\\.tnx\\s*${line}:`));
  };
  await stopsAt(6, 1);
  await screenshot('debugger-conditional');

  // One step back: before the ENDLOOP that took the run back for its last pass.
  await page.locator('.debug-toolbar .codicon-debug-step-back').click();
  await stopsAt(7, 2);
  await screenshot('debugger-stepped-back');
  // Forward again, to the same stop; the output so far is not printed twice.
  await page.keyboard.press('F5');
  await stopsAt(6, 1);
  await page.keyboard.press('F5');
  await page.locator('.debug-toolbar').waitFor({ state: 'hidden', timeout: patience });
  const consoleText = await page.locator('.repl').innerText();
  assert.strictEqual(consoleText.split('tick').length - 1, 2, consoleText);
  for (const line of printed.split('\n').filter((l) => l && !l.includes('debug.tnx'))) {
    assert.ok(consoleText.includes(line), `"${line}" is missing from the debug console:\n${consoleText}`);
  }
});

scenario('Run script reports a failing script’s exit status, in the one terminal it reuses', async () => {
  const file = path.join(workspace, 'fails.tnx');
  const run = spawnSync(tarnix, [file], { cwd: workspace, encoding: 'utf8' });
  assert.strictEqual(run.status, 1, 'the fixture fails at run time');
  await openFile('fails.tnx');
  for (let round = 0; round < 2; round++) {
    await runCommand('tarnix: Run script');
    await assertTerminalShows(`${run.stdout}\ntarnix exited with status 1`);
  }
  assert.strictEqual(await page.getByText('failed to launch').count(), 0);
  const runTerminals = page.locator('.terminal-tabs-entry', { hasText: 'Run script' });
  assert.strictEqual(await runTerminals.count(), 1, 'one terminal for every run');
  await screenshot('run-script-fails');
});

scenario('the quick fix for CR LF line ends sets the document’s line ends to LF', async () => {
  await openFile('crlf.tnx');
  const lineEnds = page.locator('#status\\.editor\\.eol');
  await lineEnds.filter({ hasText: 'CRLF' }).waitFor({ timeout: patience });
  await page.keyboard.press('Control+Shift+M');
  const warning = page.locator('.markers-panel .monaco-list-row', { hasText: 'lines end in CR LF' });
  await warning.waitFor({ timeout: patience });
  await page.locator('.editor-instance .monaco-editor textarea').first().focus();
  await goTo(1, 9);
  await page.keyboard.press('Control+.');
  const fix = page.locator('.action-widget').getByText('Save the file with LF line ends').first();
  await fix.waitFor({ timeout: patience });
  await screenshot('crlf-quick-fix');
  await page.keyboard.press('Enter'); // the fix is the menu's first, focused row
  await lineEnds.filter({ hasText: /^\s*LF\s*$/ }).waitFor({ timeout: patience });
  await warning.waitFor({ state: 'detached', timeout: patience });
  await page.keyboard.press('Control+S');
  const saved = () => fs.readFileSync(path.join(workspace, 'crlf.tnx'), 'latin1');
  for (let tries = 0; saved().includes('\r'); tries++) {
    assert.ok(tries < 300, `the file is saved with LF line ends: ${JSON.stringify(saved())}`);
    await page.waitForTimeout(100);
  }
});

scenario('tarnix.disable leaves a warning out as soon as it changes', async () => {
  const setDisabled = (names) =>
    fs.writeFileSync(machineSettings, JSON.stringify({ 'tarnix.disable': names }));
  const warning = page.locator('.markers-panel .monaco-list-row', {
    hasText: 'the run never reaches this FIRELN',
  });
  try {
    await openFile('navigate.tnx');
    await page.keyboard.press('Control+Shift+M');
    await warning.waitFor({ timeout: patience });
    setDisabled(['unreached-line']);
    await warning.waitFor({ state: 'detached', timeout: patience });
    setDisabled([]);
    await warning.waitFor({ timeout: patience });
  } finally {
    fs.writeFileSync(machineSettings, '{}');
  }
});

// The setting is machine-scoped: code-server, a remote window, reads it from the
// settings of the machine the server runs on. A stopped server's marks go with it.
scenario('a change of tarnix.server.path starts the server again from there', async () => {
  const setServer = (value) =>
    fs.writeFileSync(machineSettings, JSON.stringify({ 'tarnix.server.path': value }));
  const marker = page.locator('.markers-panel .monaco-list-row', {
    hasText: 'Illegal Command FIRELM',
  });
  try {
    await openFile('problems.tnx');
    await goTo(8);
    await page.keyboard.press('Shift+End');
    await page.keyboard.type('FIRELM "two"');
    await page.keyboard.press('Control+Shift+M');
    await marker.waitFor({ timeout: patience });

    setServer('/nonexistent/tarnix-lsp');
    await page
      .locator('.notifications-toasts', { hasText: '/nonexistent/tarnix-lsp did not start' })
      .waitFor({ timeout: patience });
    await marker.waitFor({ state: 'detached', timeout: patience });

    setServer(path.join(process.env.TARNIX_PREFIX, 'bin', 'tarnix-lsp'));
    await marker.waitFor({ timeout: patience });
  } finally {
    fs.writeFileSync(machineSettings, '{}');
  }
});
