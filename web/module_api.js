// The module's API for JavaScript, built into tarnix.js after the rest: the page's
// workers and Node call these, and they pass bytes in and out of the module's memory.
//
//   run(name, script, onOutput) -> { stderr, status }: runs the script (a Uint8Array)
//     as a file called name; onOutput gets each chunk printed, a view that lasts only
//     for the call.
//   runFile(path, onOutput) -> { stderr, status }: the same for a file of the module's
//     own file system, which holds none of the caller's.
//   new Analysis(text, disabled): the analysis of text (a Uint8Array), leaving out the
//     findings named in the array disabled; summary(), notes(first, last) and
//     hover(line, column) answer in JSON bytes; delete() frees it.
//   new Stepper(name, script, onOutput): the script run one command at a time, as a
//     file called name; step() runs one, and both pass what is printed to onOutput (the
//     banner first). state() says where the run stands: { line, loopCounter, pause,
//     ended, errorLine, report } (report: the bytes of the error report, or null).
//     delete() frees it.

// Calls `call` with a pointer and a length for each of `buffers` copied into memory.
function withBuffers(buffers, call) {
  const pointers = buffers.map((bytes) => {
    const pointer = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, pointer);
    return pointer;
  });
  try {
    return call(...pointers.flatMap((pointer, index) => [pointer, buffers[index].length]));
  } finally {
    pointers.forEach((pointer) => _free(pointer));
  }
}

// What `call` answers through the answer hook, with its result.
function answerOf(call) {
  let answer = new Uint8Array(0);
  Module.takeAnswer = (bytes) => {
    answer = bytes;
  };
  const result = call();
  return { answer, result };
}

function runWith(onOutput, call) {
  Module.takeOutput = onOutput;
  const { answer, result } = answerOf(call);
  return { stderr: answer, status: result };
}

const moduleEncoder = new TextEncoder();

Module.run = (name, script, onOutput) =>
  runWith(onOutput, () => withBuffers([moduleEncoder.encode(name), script], _tarnix_run));

Module.runFile = (path, onOutput) =>
  runWith(onOutput, () => withBuffers([moduleEncoder.encode(path)], _tarnix_run_file));

Module.Analysis = class {
  constructor(text, disabled) {
    this.pointer = withBuffers([text, moduleEncoder.encode(disabled.join('\n'))], _tarnix_analyse);
  }

  summary() {
    return answerOf(() => _tarnix_summary(this.pointer)).answer;
  }

  notes(first, last) {
    return answerOf(() => _tarnix_notes(this.pointer, first, last)).answer;
  }

  hover(line, column) {
    return answerOf(() => _tarnix_hover(this.pointer, line, column)).answer;
  }

  delete() {
    _tarnix_free_analysis(this.pointer);
  }
};

Module.Stepper = class {
  constructor(name, script, onOutput) {
    this.onOutput = onOutput;
    Module.takeOutput = onOutput;
    this.pointer = withBuffers([moduleEncoder.encode(name), script], _tarnix_stepper);
  }

  state() {
    const at = _tarnix_step_state(this.pointer) >> 2;
    const [line, loopCounter, pause, ended, failed, errorLine] = HEAP32.subarray(at, at + 6);
    const report = failed ? answerOf(() => _tarnix_step_report(this.pointer)).answer : null;
    return { line, loopCounter, pause, ended: ended !== 0, errorLine, report };
  }

  step() {
    Module.takeOutput = this.onOutput;
    _tarnix_step(this.pointer);
  }

  delete() {
    _tarnix_free_stepper(this.pointer);
  }
};
