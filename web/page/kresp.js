// globalThis.kresp: the patcher in the browser, as web/README.md describes.
//
// Calls share one instance of the module while it is in order: the patcher
// keeps no state between runs, and each run's directory is removed after
// it. Memory that a run touches first costs far more than the run itself
// (every fresh page faults), so a warm instance is what makes runs fast. A
// call that fails inside the module drops the instance, and so does one
// that left it large; the next call then starts a new one.
"use strict";

(() => {
  const moduleUrl = new URL("kresp-core.wasm", document.currentScript.src);
  const compiled = fetch(moduleUrl)
    .then((response) => {
      if (!response.ok) throw new Error(`cannot load ${moduleUrl}: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));

  // The run's working directory inside the instance's file system.
  const workDirectory = "/run";
  const encoder = new TextEncoder();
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

  function copyIn(core, bytes) {
    const at = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, at);
    return at;
  }

  function makeDirectories(FS, path) {
    let at = "";
    for (const part of path.split("/").filter((p) => p !== "")) {
      at += "/" + part;
      if (!FS.analyzePath(at).exists) FS.mkdir(at);
    }
  }

  function parentOf(path) {
    return path.slice(0, path.lastIndexOf("/"));
  }

  // Every file under directory, by its path relative to it, each removed
  // from the instance. The bytes are not copied: a file holds them in an
  // array of its own, which the file system lets go with the file.
  function takeFiles(FS, directory, prefix, into) {
    for (const name of FS.readdir(directory)) {
      if (name === "." || name === "..") continue;
      const path = `${directory}/${name}`;
      const node = FS.lookupPath(path).node;
      if (FS.isDir(node.mode)) {
        takeFiles(FS, path, `${prefix}${name}/`, into);
        FS.rmdir(path);
      } else {
        // The file system may hold a signed view of the bytes.
        const bytes = node.contents ?? new Uint8Array(0);
        if (FS.isFile(node.mode)) into[prefix + name] = new Uint8Array(bytes.buffer, bytes.byteOffset, node.usedBytes);
        FS.unlink(path);
      }
    }
    return into;
  }

  function run({ args = [], files = {}, input = new Uint8Array(0), directories = [] } = {}) {
    return withInstance((core) => {
      const { FS } = core;
      makeDirectories(FS, workDirectory);
      for (const directory of directories) makeDirectories(FS, `${workDirectory}/${directory}`);
      for (const [name, bytes] of Object.entries(files)) {
        const path = `${workDirectory}/${name}`;
        makeDirectories(FS, parentOf(path));
        // The file keeps the caller's array: the patcher never writes into
        // a file in place, it replaces it by a new one.
        FS.writeFile(path, bytes, { canOwn: true });
      }
      FS.chdir(workDirectory);

      const blocks = [];
      const copy = (bytes) => {
        const at = copyIn(core, bytes);
        blocks.push(at);
        return at;
      };
      const argv = ["kresp", ...args].map((arg) => copy(encoder.encode(arg + "\0")));
      const argvAt = copy(new Uint8Array(Uint32Array.from(argv).buffer));
      const status = core._KrespWebRun(argv.length, argvAt, copy(input), input.length);
      for (const at of blocks) core._free(at);

      const outputAt = core._KrespWebOutput();
      const unansweredAt = core._KrespWebUnansweredAt();
      const stdout = core.HEAPU8.slice(outputAt, outputAt + core._KrespWebOutputSize());
      FS.chdir("/");
      const left = takeFiles(FS, workDirectory, "", {});
      FS.rmdir(workDirectory);
      return { stdout, status, files: left, unansweredAt: unansweredAt >= 0 ? unansweredAt : null };
    });
  }

  function checkValue(image) {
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
    checkValue,
  };
})();
