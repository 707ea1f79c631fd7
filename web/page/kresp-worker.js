// The patcher's module in a worker of its own, so that no run or check value
// holds up the page. web/page/kresp.js sends each call as a message and gets
// back { id, result } or { id, error }; calls run one at a time, in order.
//
// Calls share one instance of the module while it is in order: the patcher
// keeps no state between runs, and each run's files are freed after
// it. Memory that a run touches first costs far more than the run itself
// (every fresh page faults), so a warm instance is what makes runs fast. A
// call that fails inside the module drops the instance, and so does one
// that left it large; the next call then starts a new one.
"use strict";

// The single-file page puts the module's script before this one.
if (typeof createKrespCore === "undefined") importScripts("kresp-core.js");

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const shiftJis = new TextDecoder("shift_jis");
// An instance whose memory grew past this is not kept for the next call.
const keptMemoryLimit = 256 << 20;
let compiled = null; // the WebAssembly.Module, the first message
let shared = null; // promise of the instance calls share

function newInstance() {
  return createKrespCore({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
    print() {},
    printErr() {},
  });
}

async function withInstance(work) {
  shared ??= newInstance();
  const core = await shared;
  try {
    return work(core);
  } catch (error) {
    shared = null;
    throw error;
  } finally {
    if (core.HEAPU8.length > keptMemoryLimit) shared = null;
  }
}

function copyIn(core, bytes) {
  const at = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, at);
  return at;
}

function text(core, at, textDecoder = decoder) {
  const end = core.HEAPU8.indexOf(0, at);
  return textDecoder.decode(core.HEAPU8.subarray(at, end));
}

// Every text of the patcher as { id, ja, en }.
function messages() {
  return withInstance((core) => Array.from({ length: core._KrespWebMessageCount() }, (_, i) => ({
    id: text(core, core._KrespWebMessageId(i)),
    ja: text(core, core._KrespWebMessageJapanese(i), shiftJis),
    en: text(core, core._KrespWebMessageEnglish(i)),
  })));
}

// The numbers of KrespWebOutcomeNumber (web/kresp_web.cc), in its order.
const outcomeNumbers = ["slipLikely", "compared", "expectedValue", "actualValue", "questionUnanswered",
  "scriptLine", "scriptFromCommandLine", "fileFromCommandLine", "failureKind", "failureCode", "ipsRecord",
  "ipsRecordOffset"];
// FileFailureKind (patcher/base/file_system.h), in its order.
const failureKinds = [null, "noSuchFile", "permissionDenied", "isFolder", "empty", "other"];

const hex6 = (value) => value.toString(16).toUpperCase().padStart(6, "0");

// How the patcher's or the maker's run ended, as plain data: the page words it from the
// message id and these values, never from the printed text. A name from the
// command line is the page's own text; one from a script is Shift_JIS.
function runOutcome(core, status) {
  const n = Object.fromEntries(outcomeNumbers.map((name, i) => [name, core._KrespWebOutcomeNumber(i)]));
  const message = text(core, core._KrespWebOutcomeMessage());
  const name = (at, fromCommandLine) => text(core, at, fromCommandLine ? decoder : shiftJis);
  const script = name(core._KrespWebOutcomeScript(), n.scriptFromCommandLine);
  const file = name(core._KrespWebOutcomeFile(), n.fileFromCommandLine);
  return {
    status,
    message: message || null,
    checkValues: n.compared ? { expected: hex6(n.expectedValue), actual: hex6(n.actualValue) } : null,
    questionUnanswered: Boolean(n.questionUnanswered),
    script: n.scriptLine > 0 ? { name: script, line: n.scriptLine } : null,
    file: file ? { name: file } : null,
    reason: failureKinds[n.failureKind] ? { kind: failureKinds[n.failureKind], code: n.failureCode } : null,
    ipsRecord: n.ipsRecord > 0 ? { number: n.ipsRecord, offset: n.ipsRecordOffset } : null,
    slipLikely: Boolean(n.slipLikely),
  };
}

// Runs a program of the module (its entry point and name) as from a
// command line in a fresh directory. Only the files it wrote come back.
function runProgram(entry, program, { args, files, input, directories }) {
  return withInstance((core) => {
    const blocks = [];
    const copy = (bytes) => {
      const at = copyIn(core, bytes);
      blocks.push(at);
      return at;
    };
    const string = (value) => copy(encoder.encode(value + "\0"));

    core._KrespWebNewRun();
    for (const directory of directories) core._KrespWebAddDirectory(string(directory));
    for (const [name, bytes] of Object.entries(files)) {
      // Where the file's bytes go is only known once its size is, and
      // HEAPU8 may be a new view after that call grew the memory.
      const at = core._KrespWebAddFile(string(name), bytes.length);
      core.HEAPU8.set(bytes, at);
    }
    const argv = [program, ...args].map(string);
    const argvAt = copy(new Uint8Array(Uint32Array.from(argv).buffer));
    const status = core[entry](argv.length, argvAt, copy(input), input.length);
    for (const at of blocks) core._free(at);

    const outputAt = core._KrespWebOutput();
    const stdout = core.HEAPU8.slice(outputAt, outputAt + core._KrespWebOutputSize());
    const detailsAt = core._KrespWebDetails();
    const stderr = core.HEAPU8.slice(detailsAt, detailsAt + core._KrespWebDetailsSize());
    const outputEnglishAt = core._KrespWebOutputEnglish();
    const stdoutEnglish = core.HEAPU8.slice(outputEnglishAt, outputEnglishAt + core._KrespWebOutputEnglishSize());
    const detailsEnglishAt = core._KrespWebDetailsEnglish();
    const stderrEnglish = core.HEAPU8.slice(detailsEnglishAt, detailsEnglishAt + core._KrespWebDetailsEnglishSize());
    const outcome = runOutcome(core, status);
    const unansweredAt = core._KrespWebUnansweredAt();
    const written = {};
    for (let i = 0; i < core._KrespWebWrittenCount(); ++i) {
      const at = core._KrespWebWrittenBytes(i);
      written[text(core, core._KrespWebWrittenName(i))] = core.HEAPU8.slice(at, at + core._KrespWebWrittenSize(i));
    }
    core._KrespWebEndRun();
    return { stdout, stderr, stdoutEnglish, stderrEnglish, status, written, unansweredAt: unansweredAt >= 0 ? unansweredAt : null, outcome };
  });
}

const checkValueText = (value) => (value >>> 0).toString(16).toUpperCase().padStart(6, "0");
const checkValueAt = (core, at, length) => checkValueText(core._KrespWebCheckValue(at, length));

function checkValue(image) {
  return withInstance((core) => {
    const at = copyIn(core, image);
    const value = checkValueAt(core, at, image.length);
    core._free(at);
    return value;
  });
}

// The values lists of known-good dumps hold, from the patcher's own code.
function digests(image) {
  return withInstance((core) => {
    const at = copyIn(core, image);
    const check = checkValueAt(core, at, image.length);
    // Upper-case hex, as the page shows them.
    const [crc32, md5, sha1, ...headerless] = text(core, core._KrespWebDigests(at, image.length)).toUpperCase().split("\n");
    core._free(at);
    return {
      size: image.length,
      checkValue: check,
      crc32,
      md5,
      sha1,
      headerless: headerless.length ? { crc32: headerless[0], md5: headerless[1], sha1: headerless[2] } : null,
    };
  });
}

// The files a script names, each found among names as a run finds it.
function namedFiles(script, names) {
  return withInstance((core) => {
    const scriptAt = copyIn(core, script);
    const list = encoder.encode(names.map((name) => name + "\0").join(""));
    const listAt = copyIn(core, list);
    const at = core._KrespWebNamedFiles(scriptAt, script.length, listAt, list.length);
    const found = core.HEAPU8.slice(at, at + core._KrespWebNamedFilesSize());
    core._free(scriptAt);
    core._free(listAt);
    const entries = [];
    for (let start = 0; start < found.length;) {
      const nameEnd = found.indexOf(0, start);
      const fileEnd = found.indexOf(0, nameEnd + 1);
      const bytes = found.slice(start + 1, nameEnd);
      const file = decoder.decode(found.subarray(nameEnd + 1, fileEnd));
      entries.push({ include: found[start] === 0x69, bytes, name: shiftJis.decode(bytes), file: file || null });
      start = fileEnd + 1;
    }
    return entries;
  });
}

// The check values a script's \hash_pre lines expect, written as checkValue writes them.
function expectedCheckValues(script) {
  return withInstance((core) => {
    const scriptAt = copyIn(core, script);
    const at = core._KrespWebExpectedCheckValues(scriptAt, script.length) >>> 0;
    const memory = new DataView(core.HEAPU8.buffer);
    const values = Array.from({ length: core._KrespWebExpectedCheckValuesCount() },
      (_, i) => checkValueText(memory.getUint32(at + 4 * i, true)));
    core._free(scriptAt);
    return values;
  });
}

// The image's identity and the verdict against a script or a BPS or UPS patch, from the patcher's own diagnosis.
function verdict(image, script) {
  return withInstance((core) => {
    const imageAt = copyIn(core, image);
    const scriptAt = copyIn(core, script);
    const found = JSON.parse(text(core, core._KrespWebVerdict(imageAt, image.length, scriptAt, script.length)));
    core._free(imageAt);
    core._free(scriptAt);
    return found;
  });
}

// What the patcher takes a file for in a script's place: its format's name
// ("ips", "bps", "xdelta", ...), or null for a script.
function patchFormat(file) {
  return withInstance((core) => {
    const at = copyIn(core, file);
    const format = text(core, core._KrespWebPatchFormat(at, file.length));
    core._free(at);
    return format || null;
  });
}

const calls = {
  run: (call) => runProgram("_KrespWebRun", "kresp", call),
  runMake: (call) => runProgram("_KrespWebRunMake", "kresp-make", call),
  checkValue: ({ image }) => checkValue(image),
  digests: ({ image }) => digests(image),
  messages,
  namedFiles: ({ script, names }) => namedFiles(script, names),
  expectedCheckValues: ({ script }) => expectedCheckValues(script),
  verdict: ({ image, script }) => verdict(image, script),
  patchFormat: ({ file }) => patchFormat(file),
};

// The arrays a run's result holds, handed over rather than copied.
function buffers(result) {
  if (!result?.stdout) return [];
  return [result.stdout.buffer, result.stderr.buffer, result.stdoutEnglish.buffer, result.stderrEnglish.buffer,
    ...Object.values(result.written).map((bytes) => bytes.buffer)];
}

let queue = Promise.resolve();
self.onmessage = ({ data }) => {
  if (data.module) {
    compiled = data.module;
    return;
  }
  queue = queue.then(async () => {
    try {
      const result = await calls[data.call](data);
      self.postMessage({ id: data.id, result }, buffers(result));
    } catch (error) {
      self.postMessage({ id: data.id, error: { name: error.name, message: error.message } });
    }
  });
};
