// globalThis.kresp: the patcher in the browser, as web/README.md describes.
// Every call gets a new instance of the compiled module, so no state, not
// even a trap's, carries over from one call to the next.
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

  // Every file under directory, by its path relative to it.
  function collectFiles(FS, directory, prefix, into) {
    for (const name of FS.readdir(directory)) {
      if (name === "." || name === "..") continue;
      const path = `${directory}/${name}`;
      const mode = FS.lstat(path).mode;
      if (FS.isDir(mode)) collectFiles(FS, path, `${prefix}${name}/`, into);
      else if (FS.isFile(mode)) into[prefix + name] = FS.readFile(path);
    }
    return into;
  }

  async function run({ args = [], files = {}, input = new Uint8Array(0), directories = [] } = {}) {
    const core = await newInstance();
    const { FS } = core;
    makeDirectories(FS, workDirectory);
    for (const directory of directories) makeDirectories(FS, `${workDirectory}/${directory}`);
    for (const [name, bytes] of Object.entries(files)) {
      const path = `${workDirectory}/${name}`;
      makeDirectories(FS, parentOf(path));
      FS.writeFile(path, bytes);
    }
    FS.chdir(workDirectory);

    const argv = ["kresp", ...args].map((arg) => copyIn(core, encoder.encode(arg + "\0")));
    const argvAt = core._malloc(4 * argv.length);
    core.HEAPU32.set(argv, argvAt / 4);
    const inputAt = copyIn(core, input);
    const status = core._KrespWebRun(argv.length, argvAt, inputAt, input.length);

    const outputAt = core._KrespWebOutput();
    const unansweredAt = core._KrespWebUnansweredAt();
    return {
      stdout: core.HEAPU8.slice(outputAt, outputAt + core._KrespWebOutputSize()),
      status,
      files: collectFiles(FS, workDirectory, "", {}),
      unansweredAt: unansweredAt >= 0 ? unansweredAt : null,
    };
  }

  async function checkValue(image) {
    const core = await newInstance();
    const value = core._KrespWebCheckValue(copyIn(core, image), image.length) >>> 0;
    return value.toString(16).toUpperCase().padStart(6, "0");
  }

  globalThis.kresp = {
    ready: compiled.then(() => undefined),
    run,
    checkValue,
  };
})();
