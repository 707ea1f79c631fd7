// globalThis.kresp: the patcher in the browser, as web/README.md describes.
//
// Calls share one instance of the module while it is in order: the patcher
// keeps no state between runs, and each run's files are freed after
// it. Memory that a run touches first costs far more than the run itself
// (every fresh page faults), so a warm instance is what makes runs fast. A
// call that fails inside the module drops the instance, and so does one
// that left it large; the next call then starts a new one.
//
// Arguments are checked before anything runs: a wrong type is a TypeError
// that says which argument, never a run on what the module makes of it.
"use strict";

(() => {
  // The single-file page carries the module inline, as base64; the folder
  // form loads it from beside this script.
  function moduleBytes() {
    const inline = document.getElementById("kresp-core-wasm");
    if (inline) return Promise.resolve(Uint8Array.from(atob(inline.textContent.trim()), (c) => c.charCodeAt(0)));
    const url = new URL("kresp-core.wasm", document.currentScript.src);
    return fetch(url).then((response) => {
      if (!response.ok) throw new Error(`cannot load ${url}: ${response.status}`);
      return response.arrayBuffer();
    });
  }
  const compiled = moduleBytes().then((bytes) => WebAssembly.compile(bytes));

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  // An instance whose memory grew past this is not kept for the next call.
  const keptMemoryLimit = 256 << 20;
  let shared = null; // promise of the instance calls share

  async function newInstance() {
    const module = await compiled;
    return createKrespCore({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      print() {},
      printErr() {},
    });
  }

  // Runs work(core) on the shared instance. work must not wait on anything:
  // calls that overlap take their turns between the waits.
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

  function describe(value) {
    if (value === null) return "null";
    if (value === "") return "an empty string";
    const kind = Array.isArray(value) ? "array"
      : typeof value === "object" ? value.constructor?.name ?? "object"
      : typeof value;
    return `${/^[aeiou]/i.test(kind) ? "an" : "a"} ${kind}`;
  }

  function fail(where, wanted, value) {
    throw new TypeError(value === undefined
      ? `${where} is missing: it must be ${wanted}`
      : `${where} must be ${wanted}, not ${describe(value)}`);
  }

  const bytesWanted = "a Uint8Array, another typed array, a DataView, an ArrayBuffer or a Blob";

  // The bytes of a value the API accepts as a file's contents, as a
  // Uint8Array: the same array when it is one.
  async function toBytes(where, value) {
    if (value instanceof Uint8Array) return value;
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (typeof Blob !== "undefined" && value instanceof Blob) return new Uint8Array(await value.arrayBuffer());
    return fail(where, bytesWanted, value);
  }

  function checkObject(where, value) {
    if (typeof value !== "object" || value === null || Array.isArray(value)) fail(where, "an object", value);
  }

  function checkStrings(where, value) {
    if (!Array.isArray(value)) fail(where, "an array of strings", value);
    value.forEach((item, i) => {
      if (typeof item !== "string") fail(`${where}[${i}]`, "a string", item);
    });
  }

  // The options of run and runMake, checked, with every file's bytes as a
  // Uint8Array.
  async function runOptions(call, options) {
    checkObject(`${call}: the options`, options);
    const { args = [], files = {}, input = new Uint8Array(0), directories = [] } = options;
    checkStrings(`${call}: args`, args);
    checkObject(`${call}: files`, files);
    checkStrings(`${call}: directories`, directories);
    const bytes = {};
    for (const [name, value] of Object.entries(files)) bytes[name] = await toBytes(`${call}: files["${name}"]`, value);
    return { args, files, bytes, input: await toBytes(`${call}: input`, input), directories };
  }

  function copyIn(core, bytes) {
    const at = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, at);
    return at;
  }

  function text(core, at) {
    const end = core.HEAPU8.indexOf(0, at);
    return decoder.decode(core.HEAPU8.subarray(at, end));
  }

  // Runs a program of the module (its entry point and name) as from a
  // command line in a fresh directory.
  // files are the caller's values, bytes the same as Uint8Arrays.
  function runProgram(entry, program, { args, files, bytes: fileBytes, input, directories }) {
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
      for (const [name, bytes] of Object.entries(fileBytes)) {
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
      const unansweredAt = core._KrespWebUnansweredAt();
      // A run never changes a file in place, so the files it did not write
      // are the caller's own arrays.
      const after = { ...files };
      for (let i = 0; i < core._KrespWebWrittenCount(); ++i) {
        const at = core._KrespWebWrittenBytes(i);
        after[text(core, core._KrespWebWrittenName(i))] = core.HEAPU8.slice(at, at + core._KrespWebWrittenSize(i));
      }
      core._KrespWebEndRun();
      return { stdout, status, files: after, unansweredAt: unansweredAt >= 0 ? unansweredAt : null };
    });
  }

  const run = async (options = {}) => runProgram("_KrespWebRun", "kresp", await runOptions("kresp.run", options));
  const runMake = async (options = {}) =>
    runProgram("_KrespWebRunMake", "kresp-make", await runOptions("kresp.runMake", options));

  function withExtension(name, extension) {
    const base = name.slice(name.lastIndexOf("/") + 1);
    const dot = base.lastIndexOf(".");
    return (dot > 0 ? base.slice(0, dot) : base) + extension;
  }

  // A script (and with options.ips an IPS file) that turns original into
  // modified; files holds only what the maker wrote.
  async function make(call = {}) {
    checkObject("kresp.make: the argument", call);
    const { options = {} } = call;
    const image = async (which) => {
      const value = call[which];
      checkObject(`kresp.make: ${which}`, value);
      if (typeof value.name !== "string" || value.name === "") {
        fail(`kresp.make: ${which}.name`, "a non-empty string", value.name);
      }
      return { name: value.name, bytes: await toBytes(`kresp.make: ${which}.bytes`, value.bytes) };
    };
    const original = await image("original");
    const modified = await image("modified");
    checkObject("kresp.make: options", options);
    if (options.script !== undefined && (typeof options.script !== "string" || options.script === "")) {
      fail("kresp.make: options.script", "a non-empty string", options.script);
    }
    if (options.ips !== undefined && typeof options.ips !== "boolean" &&
        (typeof options.ips !== "string" || options.ips === "")) {
      fail("kresp.make: options.ips", "true, false or a non-empty string", options.ips);
    }
    if (options.comments !== undefined) checkStrings("kresp.make: options.comments", options.comments);
    const script = options.script ?? withExtension(modified.name, ".kresp");
    const ips = options.ips === true ? withExtension(modified.name, ".ips") : options.ips;
    // Two images of one name each keep it: the script's header shows base
    // names only.
    const originalPath = original.name;
    const modifiedPath = modified.name === original.name ? `modified/${modified.name}` : modified.name;
    const args = [];
    if (ips) args.push("--ips", ips);
    for (const comment of options.comments ?? []) args.push("--comment", comment);
    args.push("--", originalPath, modifiedPath, script);
    const given = { [originalPath]: original.bytes, [modifiedPath]: modified.bytes };
    const { stdout, status, files } = await runMake({ args, files: given });
    return {
      stdout,
      status,
      files: Object.fromEntries(Object.entries(files).filter(([name]) => !(name in given))),
    };
  }

  async function checkValue(value) {
    const image = await toBytes("kresp.checkValue: the image", value);
    return withInstance((core) => {
      const at = copyIn(core, image);
      const value = core._KrespWebCheckValue(at, image.length) >>> 0;
      core._free(at);
      return value.toString(16).toUpperCase().padStart(6, "0");
    });
  }

  globalThis.kresp = {
    ready: compiled.then(() => undefined),
    run,
    make,
    runMake,
    checkValue,
  };
})();
