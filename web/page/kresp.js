// globalThis.kresp: the patcher in the browser, as web/README.md describes.
//
// The module runs in a worker (kresp-worker.js), so that a run never holds
// up the page; this side checks the arguments, sends each call there and
// puts its answer together. Arguments are checked before anything runs: a
// wrong type is a TypeError that says which argument, never a run on what
// the module makes of it.
"use strict";

(() => {
  const inlineModule = document.getElementById("kresp-core-wasm");
  const inlineWorker = document.getElementById("kresp-worker-source");
  // The single-file page carries the module inline, as base64, and the
  // worker's script as text; the folder form loads both from beside this
  // script.
  const here = inlineModule ? null : document.currentScript.src;
  function moduleBytes() {
    if (inlineModule) {
      return Promise.resolve(Uint8Array.from(atob(inlineModule.textContent.trim()), (c) => c.charCodeAt(0)));
    }
    const url = new URL("kresp-core.wasm", here);
    return fetch(url).then((response) => {
      if (!response.ok) throw new Error(`cannot load ${url}: ${response.status}`);
      return response.arrayBuffer();
    });
  }
  const compiled = moduleBytes().then((bytes) => WebAssembly.compile(bytes));

  let worker = null;
  let nextId = 0;
  const waiting = new Map(); // id -> { resolve, reject }

  function newWorker() {
    const url = inlineWorker
      ? URL.createObjectURL(new Blob([inlineWorker.textContent], { type: "text/javascript" }))
      : new URL("kresp-worker.js", here);
    const started = new Worker(url);
    started.onmessage = ({ data }) => {
      const call = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error) {
        const error = new Error(data.error.message);
        error.name = data.error.name;
        call.reject(error);
      } else {
        call.resolve(data.result);
      }
    };
    // A worker that dies fails every call it holds; the next call starts a
    // new one.
    started.onerror = (event) => {
      event.preventDefault();
      if (worker === started) worker = null;
      started.terminate();
      for (const call of waiting.values()) call.reject(new Error(`the patcher's worker failed: ${event.message}`));
      waiting.clear();
    };
    return started;
  }

  // Sends a call to the worker; the arrays given are copied, never taken
  // from the caller. Each is copied here and the copy handed over: a clone
  // would copy it twice, and on a large image fresh memory costs more than
  // the run.
  async function call(message, arrays = []) {
    const module = await compiled;
    if (!worker) {
      worker = newWorker();
      worker.postMessage({ module });
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      worker.postMessage({ ...message, id }, arrays.map((array) => array.buffer));
    });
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

  // A plain object: a Map or any other class would have its entries ignored.
  function checkObject(where, value) {
    const prototype = typeof value === "object" && value !== null ? Object.getPrototypeOf(value) : undefined;
    if (prototype !== Object.prototype && prototype !== null) fail(where, "an object", value);
  }

  // A misspelt key would be ignored, and the call do something else than meant.
  function checkKeys(where, value, known) {
    const unknown = Object.keys(value).filter((key) => !known.includes(key));
    if (unknown.length > 0) {
      throw new TypeError(`${where} has unknown ${unknown.length === 1 ? "key" : "keys"} ` +
        `${unknown.map((key) => `"${key}"`).join(", ")}: only ${known.map((key) => `"${key}"`).join(", ")} are read`);
    }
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
    checkKeys(`${call}: the options`, options, ["args", "files", "input", "directories"]);
    const { args = [], files = {}, input = new Uint8Array(0), directories = [] } = options;
    checkStrings(`${call}: args`, args);
    checkObject(`${call}: files`, files);
    checkStrings(`${call}: directories`, directories);
    const bytes = {};
    for (const [name, value] of Object.entries(files)) bytes[name] = await toBytes(`${call}: files["${name}"]`, value);
    return { args, files, bytes, input: await toBytes(`${call}: input`, input), directories };
  }

  // Runs a program of the module as from a command line in a fresh
  // directory. files are the caller's values, bytes the same as Uint8Arrays.
  async function runProgram(program, { args, files, bytes, input, directories }) {
    const copies = Object.fromEntries(Object.entries(bytes).map(([name, value]) => [name, value.slice()]));
    const inputCopy = input.slice();
    const { stdout, stderr, stdoutEnglish, stderrEnglish, status, written, unansweredAt, outcome } = await call(
      { call: program, args, files: copies, input: inputCopy, directories },
      [...Object.values(copies), inputCopy]);
    // A run never changes a file in place, so the files it did not write
    // are the caller's own values.
    return {
      stdout, stderr, stdoutEnglish, stderrEnglish, status, files: { ...files, ...written }, unansweredAt, outcome,
    };
  }

  const run = async (options = {}) => runProgram("run", await runOptions("kresp.run", options));
  const runMake = async (options = {}) => runProgram("runMake", await runOptions("kresp.runMake", options));

  // The base name of name with its extension, if any, replaced.
  function withExtension(name, extension) {
    if (typeof name !== "string") fail("kresp.withExtension: name", "a string", name);
    if (typeof extension !== "string") fail("kresp.withExtension: extension", "a string", extension);
    const base = name.slice(name.lastIndexOf("/") + 1);
    const dot = base.lastIndexOf(".");
    return (dot > 0 ? base.slice(0, dot) : base) + extension;
  }

  // A script (and with options.ips an IPS file, with options.bps a BPS
  // file) that turns original into modified; files holds only what the
  // maker wrote.
  async function make(request = {}) {
    checkObject("kresp.make: the argument", request);
    checkKeys("kresp.make: the argument", request, ["original", "modified", "options"]);
    const { options = {} } = request;
    const image = async (which) => {
      const value = request[which];
      checkObject(`kresp.make: ${which}`, value);
      checkKeys(`kresp.make: ${which}`, value, ["name", "bytes"]);
      if (typeof value.name !== "string" || value.name === "") {
        fail(`kresp.make: ${which}.name`, "a non-empty string", value.name);
      }
      return { name: value.name, bytes: await toBytes(`kresp.make: ${which}.bytes`, value.bytes) };
    };
    const original = await image("original");
    const modified = await image("modified");
    checkObject("kresp.make: options", options);
    checkKeys("kresp.make: options", options, ["script", "ips", "bps", "comments"]);
    if (options.script !== undefined && (typeof options.script !== "string" || options.script === "")) {
      fail("kresp.make: options.script", "a non-empty string", options.script);
    }
    // A patch file's name, or true for modified's base name with extension.
    const patchName = (key, extension) => {
      const value = options[key];
      if (value !== undefined && typeof value !== "boolean" && (typeof value !== "string" || value === "")) {
        fail(`kresp.make: options.${key}`, "true, false or a non-empty string", value);
      }
      return value === true ? withExtension(modified.name, extension) : value;
    };
    const ips = patchName("ips", ".ips");
    const bps = patchName("bps", ".bps");
    if (options.comments !== undefined) checkStrings("kresp.make: options.comments", options.comments);
    const script = options.script ?? withExtension(modified.name, ".kresp");
    // Two images of one name each keep it: the script's header shows base
    // names only.
    const originalPath = original.name;
    const modifiedPath = modified.name === original.name ? `modified/${modified.name}` : modified.name;
    const args = [];
    if (ips) args.push("--ips", ips);
    if (bps) args.push("--bps", bps);
    for (const comment of options.comments ?? []) args.push("--comment", comment);
    args.push("--", originalPath, modifiedPath, script);
    const given = { [originalPath]: original.bytes, [modifiedPath]: modified.bytes };
    const { stdout, stderr, stdoutEnglish, stderrEnglish, status, files, outcome } = await runMake({ args, files: given });
    return {
      stdout,
      stderr,
      stdoutEnglish,
      stderrEnglish,
      status,
      outcome,
      files: Object.fromEntries(Object.entries(files).filter(([name]) => !(name in given))),
    };
  }

  async function checkValue(value) {
    const image = (await toBytes("kresp.checkValue: the image", value)).slice();
    return call({ call: "checkValue", image }, [image]);
  }

  async function digests(value) {
    const image = (await toBytes("kresp.digests: the image", value)).slice();
    return call({ call: "digests", image }, [image]);
  }

  const messages = () => call({ call: "messages" });

  // The files a script names, each found among names as a run finds it.
  async function namedFiles(value, names = []) {
    const script = (await toBytes("kresp.namedFiles: the script", value)).slice();
    checkStrings("kresp.namedFiles: names", names);
    return call({ call: "namedFiles", script, names }, [script]);
  }

  // The check values a script's \hash_pre lines expect of the image, as checkValue gives them.
  async function expectedCheckValues(value) {
    const script = (await toBytes("kresp.expectedCheckValues: the script", value)).slice();
    return call({ call: "expectedCheckValues", script }, [script]);
  }

  // What the image is against what a script (or a BPS or UPS patch) expects, before anything is patched.
  async function verdict(imageValue, scriptValue) {
    const image = (await toBytes("kresp.verdict: the image", imageValue)).slice();
    const script = (await toBytes("kresp.verdict: the script", scriptValue)).slice();
    return call({ call: "verdict", image, script }, [image, script]);
  }

  // The format of a patch file that run takes in a script's place ("ips", "bps", "xdelta", ...), null for a script.
  async function patchFormat(value) {
    const file = (await toBytes("kresp.patchFormat: the file", value)).slice();
    return call({ call: "patchFormat", file }, [file]);
  }

  globalThis.kresp = {
    ready: compiled.then(() => undefined),
    run,
    make,
    runMake,
    checkValue,
    digests,
    messages,
    namedFiles,
    expectedCheckValues,
    verdict,
    patchFormat,
    withExtension,
  };
})();
