// End to end through a debug protocol client: each test starts tarnix-dap (path in
// TARNIX_DAP) as the client's runtime and drives it over standard input and output.
// TARNIX is the command line, whose output the debugger's must equal.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const adapter = process.env.TARNIX_DAP;
const tarnix = process.env.TARNIX;
const fixtures = process.env.TARNIX_FIXTURES;
const examples = process.env.TARNIX_EXAMPLES;

const tour = path.join(fixtures, 'tour.tnx');

// A client whose adapter runs in `cwd`; stopped whatever the test's outcome.
async function withClient(t, body, cwd = fixtures) {
  const client = new DebugClient(adapter, '', 'tarnix', { cwd });
  client.defaultTimeout = 10000;
  await client.start();
  t.after(() => client.stop());
  await body(client);
}

// Launches `program` with `args`, sets `lines` as breakpoints once the adapter is
// ready, and finishes the configuration.
async function launch(client, program, args = {}, lines = []) {
  const configured = client.waitForEvent('initialized').then(async () => {
    if (lines.length > 0) {
      await client.setBreakpointsRequest({
        source: { path: program },
        breakpoints: lines.map((line) => (typeof line === 'number' ? { line } : line)),
      });
    }
    await client.configurationDoneRequest();
  });
  try {
    await client.launch({ program, ...args });
  } catch (error) {
    configured.catch(() => {});  // a failed launch sends no initialized event
    throw error;
  }
  await configured;
}

// Everything the run prints in `category` until the session ends, and the exit code.
function collectRun(client) {
  const printed = { stdout: '', stderr: '' };
  client.on('output', (event) => {
    if (event.body.category in printed) printed[event.body.category] += event.body.output;
  });
  const terminated = client.waitForEvent('terminated');
  return client.waitForEvent('exited').then(async (exited) => {
    await terminated;
    return { ...printed, exitCode: exited.body.exitCode };
  });
}

async function runVariables(client) {
  const scopes = await client.scopesRequest({ frameId: 1 });
  const byName = {};
  for (const scope of scopes.body.scopes) {
    const listed = await client.variablesRequest({ variablesReference: scope.variablesReference });
    for (const variable of listed.body.variables) byName[variable.name] = variable;
  }
  return byName;
}

test('stops on entry at the first command, with the values that line fixed', (t) =>
  withClient(t, async (client) => {
    const stopped = client.assertStoppedLocation('entry', { path: tour, line: 1, column: 1 });
    await launch(client, tour, { stopOnEntry: true });
    await stopped;
    const threads = await client.threadsRequest();
    assert.equal(threads.body.threads.length, 1);
    const variables = await runVariables(client);
    assert.equal(variables.n.value, '0');
    assert.equal(variables.n.type, 'SIMPLE');
    assert.equal(variables['loop counter'].value, '3');
  }));

test('a breakpoint in a loop stops on every pass, the counter going down', (t) =>
  withClient(t, async (client) => {
    let stopped = client.assertStoppedLocation('breakpoint', { path: tour, line: 4 });
    await launch(client, tour, {}, [4]);
    const counters = [];
    for (let pass = 0; pass < 3; pass++) {
      await stopped;
      counters.push((await runVariables(client))['loop counter'].value);
      stopped = pass < 2 ? client.assertStoppedLocation('breakpoint', { line: 4 }) : null;
      await client.continueRequest({ threadId: 1 });
    }
    assert.deepEqual(counters, ['3', '2', '1']);
  }));

test('a hit count stops on the chosen pass only', (t) =>
  withClient(t, async (client) => {
    const run = collectRun(client);
    const stopped = client.assertStoppedLocation('breakpoint', { line: 4 });
    await launch(client, tour, {}, [{ line: 4, hitCondition: '2' }]);
    await stopped;
    assert.equal((await runVariables(client))['loop counter'].value, '2');
    await client.continueRequest({ threadId: 1 });
    assert.equal((await run).exitCode, 0);
  }));

test('breakpoints on lines without a command are not verified, and say why', (t) =>
  withClient(t, async (client) => {
    let answer;
    const configured = client.waitForEvent('initialized').then(async () => {
      answer = await client.setBreakpointsRequest({
        source: { path: tour },
        breakpoints: [{ line: 6 }, { line: 7 }, { line: 40 }, { line: 1, hitCondition: 'often' }],
      });
      await client.configurationDoneRequest();
    });
    const run = collectRun(client);
    // Only the CHECK line's breakpoint holds, and it stops once.
    const stopped = client.assertStoppedLocation('breakpoint', { line: 7, column: 1 });
    await client.launch({ program: tour });
    await configured;
    const [comment, check, beyond, badCount] = answer.body.breakpoints;
    assert.equal(comment.verified, false);
    assert.match(comment.message, /#/);
    assert.equal(check.verified, true);
    assert.equal(beyond.verified, false);
    assert.match(beyond.message, /no line 40/);
    assert.equal(badCount.verified, false);
    assert.match(badCount.message, />=N/);
    await stopped;
    await client.continueRequest({ threadId: 1 });
    assert.equal((await run).exitCode, 0);
  }));

test('a guarded command runs on its CHECK line, one step after the CHECK', (t) =>
  withClient(t, async (client) => {
    const stopped = client.assertStoppedLocation('breakpoint', { line: 7, column: 1 });
    await launch(client, tour, {}, [7]);
    await stopped;
    assert.equal((await runVariables(client))['last CHECK'].value, 'held');
    const guarded = client.assertStoppedLocation('step', { line: 7, column: 15 });
    await client.nextRequest({ threadId: 1 });
    const frame = (await guarded).body.stackFrames[0];
    assert.equal(frame.name, 'FIRELN "big"');
  }));

test('next across a TELEPORT lands on the LABEL line', (t) =>
  withClient(t, async (client) => {
    const stopped = client.assertStoppedLocation('breakpoint', { line: 8 });
    await launch(client, tour, {}, [8]);
    await stopped;
    const landed = client.assertStoppedLocation('step', { line: 10 });
    await client.nextRequest({ threadId: 1 });
    await landed;
    const evaluated = await client.evaluateRequest({ expression: 'n', frameId: 1 });
    assert.equal(evaluated.body.result, '3');
    await assert.rejects(client.evaluateRequest({ expression: 'missing', frameId: 1 }));
  }));

const oneScriptExamples = fs.readdirSync(examples)
  .filter((name) => name.endsWith('.tnx'))
  .filter((name) => !fs.readFileSync(path.join(examples, name), 'latin1').includes('#args:'));

for (const name of oneScriptExamples) {
  test(`prints what the command line prints: ${name}`, (t) =>
    withClient(t, async (client) => {
      const cli = spawnSync(tarnix, [name], { cwd: examples, encoding: 'utf8' });
      const run = collectRun(client);
      // A run-time error stops the run; going on ends it as the CLI ends it.
      client.on('stopped', (event) => {
        if (event.body.reason === 'exception') client.continueRequest({ threadId: 1 });
      });
      // A script that does not parse fails its launch, and prints as the CLI all the same.
      await launch(client, name).catch(() => {});
      const debugged = await run;
      assert.equal(debugged.stdout, cli.stdout);
      assert.equal(debugged.stderr, cli.stderr);
      assert.equal(debugged.exitCode, cli.status);
    }, examples));
}

test('a TELEPORT to an undeclared label stops with the exception, then ends as the CLI', (t) =>
  withClient(t, async (client) => {
    const run = collectRun(client);
    const stoppedEvent = client.waitForEvent('stopped');
    await launch(client, 'run_error.tnx');
    const stopped = await stoppedEvent;
    assert.equal(stopped.body.reason, 'exception');
    assert.equal(stopped.body.text, 'LABEL has not been declared');
    const trace = await client.stackTraceRequest({ threadId: 1 });
    assert.equal(trace.body.stackFrames[0].line, 7);
    await client.continueRequest({ threadId: 1 });
    const ended = await run;
    assert.equal(ended.stderr, 'Interpreter exception: [Error: LABEL has not been declared on line 2] ' +
      'reading script run_error.tnx\n');
    assert.equal(ended.exitCode, 1);
  }, examples));

test('a parse error fails the launch with its file line, and the session ends', (t) =>
  withClient(t, async (client) => {
    const run = collectRun(client);
    await assert.rejects(client.launch({ program: 'misspelt.tnx' }), /Illegal Command BAD|line 3/);
    const ended = await run;
    assert.equal(ended.exitCode, 1);
    assert.match(ended.stderr, /^Interpreter exception: \[.* on line 2\] reading script misspelt.tnx\n$/);
  }));

// Pausing must not wait for the loop or the STUN to finish; the client's timeout bounds
// the wait, and the time it took is reported.
for (const [name, before] of [['spin.tnx', 'spinning\n'], ['stun.tnx', 'waiting\n']]) {
  test(`pause stops a running ${name}`, (t) =>
    withClient(t, async (client) => {
      const printed = client.assertOutput('stdout', `------------------------------\nrunning script ${name}\n` +
        `------------------------------\n${before}`);
      await launch(client, name);
      await printed;
      const stopped = client.assertStoppedLocation('pause', {});
      const asked = process.hrtime.bigint();
      await client.pauseRequest({ threadId: 1 });
      const answered = process.hrtime.bigint();
      await stopped;
      t.diagnostic(`pause answered in ${Number(answered - asked) / 1e6} ms`);
      await client.terminateRequest({});
    }));
}

// Below the client: raw bytes in, and nothing but framed messages out.
test('malformed framing and unknown requests get error responses, and the session goes on', async () => {
  const { spawn } = require('node:child_process');
  const child = spawn(adapter, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const request = (seq, command, args = {}) =>
    frame(JSON.stringify({ seq, type: 'request', command, arguments: args }));
  child.stdin.write('Content-Type: nothing\r\n\r\n');  // no length
  child.stdin.write(frame('{"seq": 1, "type": "requ'));  // not JSON
  child.stdin.write(request(2, 'initialize', { adapterID: 'tarnix' }));
  child.stdin.write(request(3, 'flyToTheMoon'));
  child.stdin.write(request(4, 'launch', { program: path.join(fixtures, 'absent.tnx') }));
  child.stdin.end(request(5, 'disconnect'));
  let output = Buffer.alloc(0);
  child.stdout.on('data', (chunk) => { output = Buffer.concat([output, chunk]); });
  // 'close', not 'exit': the output may still be on its way when the process has ended.
  const code = await new Promise((resolve) => child.on('close', resolve));
  assert.equal(code, 0);
  const messages = [];
  while (output.length > 0) {
    const header = /^Content-Length: (\d+)\r\n\r\n/.exec(output.toString('latin1'));
    assert.ok(header, `not a framed message: ${output.toString('latin1').slice(0, 40)}`);
    const start = header[0].length;
    const length = Number(header[1]);
    messages.push(JSON.parse(output.subarray(start, start + length).toString('utf8')));
    output = output.subarray(start + length);
  }
  const responses = messages.filter((message) => message.type === 'response');
  assert.deepEqual(responses.map((each) => [each.command, each.success]), [
    ['', false], ['', false], ['initialize', true], ['flyToTheMoon', false], ['launch', false],
    ['disconnect', true],
  ]);
  assert.match(responses[4].message, /^Cannot open file: /);
  assert.deepEqual(messages.filter((message) => message.type === 'event').map((each) => each.event),
    ['output', 'output', 'exited', 'terminated']);
});
