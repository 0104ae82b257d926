// End to end through a debug protocol client: each test starts tarnix-dap (path in
// TARNIX_DAP) as the client's runtime and drives it over standard input and output.
// TARNIX is the command line, whose output the debugger's must equal.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const adapter = process.env.TARNIX_DAP;
const tarnix = process.env.TARNIX;
const fixtures = process.env.TARNIX_FIXTURES;
const examples = process.env.TARNIX_EXAMPLES;

const tour = path.join(fixtures, 'tour.tnx');

// A client whose adapter runs in `cwd`; stopped whatever the test's outcome, unless the
// test disconnected it itself (the adapter has then ended, and would answer no second
// disconnect).
async function withClient(t, body, cwd = fixtures) {
  const client = new DebugClient(adapter, '', 'tarnix', { cwd });
  client.defaultTimeout = 10000;
  await client.start();
  t.after(async () => {
    if (client.disconnected) return;
    const patience = new Promise((resolve) => setTimeout(resolve, 5000).unref());
    await Promise.race([client.stop(), patience]);
    // An adapter that answers no disconnect, the very fault some tests look for, is
    // ended here, so that the tests after it still run.
    client._adapterProcess?.kill('SIGKILL');
  });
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

// Sends `request` and waits for what it sets off: the next stop, or the end of the run.
async function move(client, request) {
  const stopped = client.waitForEvent('stopped').then((event) => event.body.reason);
  const ended = client.waitForEvent('terminated').then(() => 'ended');
  stopped.catch(() => {});
  ended.catch(() => {});
  await request();
  return Promise.race([stopped, ended]);
}

// Everything a stop shows: the frame, and every variable of both scopes.
async function stateAt(client) {
  const frame = (await client.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
  const variables = {};
  for (const [name, variable] of Object.entries(await runVariables(client))) {
    variables[name] = `${variable.value} ${variable.type || ''}`;
  }
  return { line: frame.line, column: frame.column, name: frame.name, variables };
}

const walk = path.join(fixtures, 'walk.tnx');

test('walking forward and back meets at every step the state of a fresh forward run', (t) =>
  withClient(t, async (fresh) => {
    // The fresh run: one step at a time from the entry to the end.
    const freshRun = collectRun(fresh);
    const entered = fresh.waitForEvent('stopped');
    await launch(fresh, walk, { stopOnEntry: true, skipStun: true });
    await entered;
    const states = [await stateAt(fresh)];
    while ((await move(fresh, () => fresh.nextRequest({ threadId: 1 }))) === 'step') {
      states.push(await stateAt(fresh));
    }
    const expected = await freshRun;
    // The same script walked back and forth: every stop is the fresh run's at that step.
    const client = new DebugClient(adapter, '', 'tarnix', { cwd: fixtures });
    client.defaultTimeout = 10000;
    await client.start();
    t.after(() => client.stop());
    const run = collectRun(client);
    const started = client.waitForEvent('stopped');
    await launch(client, walk, { stopOnEntry: true, skipStun: true });
    await started;
    let at = 0;
    const check = async (how) => {
      assert.deepEqual(await stateAt(client), states[at], `${how}, at step ${at}`);
      assert.equal((await runVariables(client))['commands run'].value, String(at));
    };
    const moves = [5, -3, 7, -9, 12, -1, -1, 4, -14, states.length - 1];
    for (const count of moves) {
      for (let each = 0; each < Math.abs(count) && (count < 0 ? at > 0 : at < states.length - 1); each++) {
        const request = count < 0 ? () => client.stepBackRequest({ threadId: 1 })
          : () => client.nextRequest({ threadId: 1 });
        assert.equal(await move(client, request), 'step');
        at += count < 0 ? -1 : 1;
        await check(count < 0 ? 'back' : 'forward');
      }
    }
    // Back to the start in one go, then to the end: nothing was printed twice.
    assert.equal(await move(client, () => client.reverseContinueRequest({ threadId: 1 })), 'entry');
    at = 0;
    await check('reverse to the start');
    assert.equal(await move(client, () => client.continueRequest({ threadId: 1 })), 'ended');
    const ended = await run;
    assert.equal(ended.stdout, expected.stdout);
    assert.equal(ended.stdout, spawnSync(tarnix, ['walk.tnx'], { cwd: fixtures, encoding: 'utf8' }).stdout
      .replace('walk.tnx', walk));
  }));

test('reverseContinue and continue stop where the hit count stood', (t) =>
  withClient(t, async (client) => {
    const passes = path.join(fixtures, 'passes.tnx');
    const stopped = client.waitForEvent('stopped');
    await launch(client, passes, {}, [{ line: 4, hitCondition: '%2' }]);
    await stopped;
    const counter = async () => (await runVariables(client))['loop counter'].value;
    assert.equal(await counter(), '5');
    assert.equal(await move(client, () => client.continueRequest({ threadId: 1 })), 'breakpoint');
    assert.equal(await counter(), '3');
    assert.equal(await move(client, () => client.stepBackRequest({ threadId: 1 })), 'step');
    assert.equal(await move(client, () => client.continueRequest({ threadId: 1 })), 'breakpoint');
    assert.equal(await counter(), '3');
    assert.equal(await move(client, () => client.reverseContinueRequest({ threadId: 1 })), 'breakpoint');
    assert.equal(await counter(), '5');
  }));

test('a conditional breakpoint on the loop counter, a logpoint, and evaluate', (t) =>
  withClient(t, async (client) => {
    const passes = path.join(fixtures, 'passes.tnx');
    const logged = [];
    client.on('output', (event) => { if (event.body.category === 'console') logged.push(event.body.output); });
    let answer;
    const configured = client.waitForEvent('initialized').then(async () => {
      answer = await client.setBreakpointsRequest({
        source: { path: passes },
        breakpoints: [{ line: 4, condition: 'loop counter < 2' }, { line: 5, logMessage: 'n={n} at {loop counter}' },
          { line: 2, condition: 'n > 7' }],
      });
      await client.configurationDoneRequest();
    });
    const stopped = client.assertStoppedLocation('breakpoint', { line: 4 });
    await client.launch({ program: passes });
    await configured;
    await stopped;
    assert.equal(answer.body.breakpoints[2].verified, false);
    assert.equal(answer.body.breakpoints[2].message, 'n is 6 on this line: the condition never holds');
    assert.equal((await runVariables(client))['loop counter'].value, '1');
    assert.deepEqual(logged, ['n=6 at 6\n', 'n=6 at 5\n', 'n=6 at 4\n', 'n=6 at 3\n', 'n=6 at 2\n']);
    const evaluated = async (expression) => (await client.evaluateRequest({ expression, frameId: 1 })).body.result;
    assert.equal(await evaluated('n'), '6');
    assert.equal(await evaluated('n > loop counter'), 'holds');
    assert.equal(await evaluated('7 / 2'), '3.5');
    await assert.rejects(client.evaluateRequest({ expression: 'n * 2', frameId: 1 }), /Expected DECIMAL variable/);
  }));

test('stepOut leaves the loop and stops on the line after it', (t) =>
  withClient(t, async (client) => {
    const loops = path.join(fixtures, 'loops.tnx');
    const stopped = client.assertStoppedLocation('breakpoint', { line: 6 });
    await launch(client, loops, {}, [6]);
    await stopped;
    await client.setBreakpointsRequest({ source: { path: loops }, breakpoints: [] });
    const out = client.assertStoppedLocation('step', { line: 8 });
    await client.stepOutRequest({ threadId: 1 });
    await out;
  }));

test('breakpointLocations, exceptionInfo, and the run-error filter', (t) =>
  withClient(t, async (client) => {
    const run = collectRun(client);
    const stopped = client.waitForEvent('stopped');
    await launch(client, 'run_error.tnx');
    const locations = await client.customRequest('breakpointLocations',
      { source: { path: path.join(examples, 'run_error.tnx') }, line: 1, endLine: 40 });
    assert.ok(locations.body.breakpoints.length > 0);
    assert.ok(locations.body.breakpoints.every((each) => each.column >= 1));
    assert.equal((await stopped).body.reason, 'exception');
    const info = await client.exceptionInfoRequest({ threadId: 1 });
    assert.equal(info.body.description, 'LABEL has not been declared');
    assert.equal(info.body.details.message,
      'Interpreter exception: [Error: LABEL has not been declared on line 2] reading script run_error.tnx');
    await client.continueRequest({ threadId: 1 });
    assert.equal((await run).exitCode, 1);
  }, examples));

test('with the run-error filter off, a run error ends the run as the command line does', (t) =>
  withClient(t, async (client) => {
    const run = collectRun(client);
    let stops = 0;
    client.on('stopped', () => { stops++; });
    const configured = client.waitForEvent('initialized').then(async () => {
      await client.setExceptionBreakpointsRequest({ filters: [] });
      await client.configurationDoneRequest();
    });
    await client.launch({ program: 'run_error.tnx' });
    await configured;
    const ended = await run;
    assert.equal(stops, 0);
    assert.equal(ended.exitCode, 1);
    assert.equal(ended.stderr, spawnSync(tarnix, ['run_error.tnx'], { cwd: examples, encoding: 'utf8' }).stderr);
  }, examples));

test('restart runs the script anew, from the banner', (t) =>
  withClient(t, async (client) => {
    let stdout = '';
    client.on('output', (event) => { if (event.body.category === 'stdout') stdout += event.body.output; });
    const entered = client.assertStoppedLocation('entry', { line: 1 });
    await launch(client, tour, { stopOnEntry: true });
    await entered;
    await move(client, () => client.nextRequest({ threadId: 1 }));
    const again = client.assertStoppedLocation('entry', { line: 1 });
    await client.restartRequest({ arguments: { program: tour, stopOnEntry: true } });
    await again;
    assert.equal((await runVariables(client))['commands run'].value, '0');
    assert.equal(stdout.split('running script').length, 3);
  }));

// The faults a hunt found, each as it was reproduced.
test('next over a STUN that is the last record ends the run, and stackTrace is answered', (t) =>
  withClient(t, async (client) => {
    const script = path.join(fixtures, 'final_stun.tnx');
    const entered = client.waitForEvent('stopped');
    await launch(client, script, { stopOnEntry: true });
    await entered;
    assert.equal(await move(client, () => client.nextRequest({ threadId: 1 })), 'step');
    assert.equal(await move(client, () => client.nextRequest({ threadId: 1 })), 'step');
    assert.equal(await move(client, () => client.nextRequest({ threadId: 1 })), 'ended');
    await assert.rejects(client.stackTraceRequest({ threadId: 1 }), /No script is running/);
    assert.equal((await client.threadsRequest()).success, true);
  }));

test('pause during a STUN that is the last record stops on it', (t) =>
  withClient(t, async (client) => {
    const script = path.join(fixtures, 'final_long_stun.tnx');
    await launch(client, script);
    await new Promise((resolve) => setTimeout(resolve, 300));  // into the STUN's wait
    const stopped = client.assertStoppedLocation('pause', { line: 3 });
    await client.pauseRequest({ threadId: 1 });
    await stopped;
    assert.equal(await move(client, () => client.continueRequest({ threadId: 1 })), 'ended');
  }));

test('terminate sends an unfinished UTF-8 character as U+FFFD', (t) =>
  withClient(t, async (client) => {
    const script = path.join(fixtures, 'tail.tnx');
    let stdout = '';
    client.on('output', (event) => { if (event.body.category === 'stdout') stdout += event.body.output; });
    const entered = client.waitForEvent('stopped');
    await launch(client, script, { stopOnEntry: true });
    await entered;
    for (let step = 0; step < 3; step++) await move(client, () => client.nextRequest({ threadId: 1 }));
    await client.continueRequest({ threadId: 1 });  // into a long STUN
    const terminated = client.waitForEvent('terminated');
    await client.terminateRequest({});
    await terminated;
    assert.ok(stdout.endsWith('a\uFFFD'), JSON.stringify(stdout.slice(-10)));
  }));

// A FIFO that no one writes blocks opening it, one whose writer writes nothing blocks
// reading it: the session answers all the same.
for (const blocks of ['opening', 'reading']) {
  test(`a launch whose file blocks ${blocks} it leaves terminate and disconnect answered`, (t) =>
    withClient(t, async (client) => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnix-dap-fifo-'));
      const fifo = path.join(folder, 'fifo.tnx');
      assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
      let writer;
      t.after(() => {
        if (writer !== undefined) fs.closeSync(writer);
        fs.rmSync(folder, { recursive: true, force: true });
      });
      if (blocks === 'reading') {
        // The write end is open, so the adapter's open returns, and its read waits.
        writer = fs.openSync(fifo, fs.constants.O_RDWR | fs.constants.O_NONBLOCK);
      }
      const launched = client.launch({ program: fifo });
      launched.catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 200));
      const terminated = client.waitForEvent('terminated');
      assert.equal((await client.terminateRequest({})).success, true);
      await terminated;
      await assert.rejects(launched, /before the script was read/);
      assert.equal((await client.disconnectRequest({})).success, true);
      client.disconnected = true;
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
