// Writes the single-file page: the folder form's index.html with its style,
// the module (as base64), its worker, the API, the page's code and the
// published scripts with their files all inlined, so that it works opened from disk
// with nothing beside it.
//
//   node make-single-page.mjs <page folder> <output .html> [--without-scripts]
//
// With --without-scripts the page holds no published scripts or files: the
// blank page of the release zip, to which an author adds their own.
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";

const [folder, output, option] = process.argv.slice(2);
if (!folder || !output || (option !== undefined && option !== "--without-scripts")) {
  console.error("usage: node make-single-page.mjs <page folder> <output .html> [--without-scripts]");
  process.exit(2);
}
const withScripts = option === undefined;
const read = (name) => readFile(join(folder, name));
const readText = async (name) => (await read(name)).toString("utf8");

// Text inside a <script> or <style> element ends at the first "</script"
// or "</style", and "<!--" changes how it is read: neither may occur.
function inlined(name, text) {
  if (/<\/(script|style)|<!--/i.test(text)) throw new Error(`${name} cannot be inlined: it holds </script, </style or <!--`);
  return text;
}

// app.js and the modules it imports, theirs too, as one module: each module
// once, as a function run in order of need that returns what it exports,
// and each import a reading of the names it takes from that.
const importLine = /^import \{([^}]*)\} from "\.\/([^"]+)";\n/gm;
const exportedName = /^export (?:async )?(?:function\*?|const|let|class) (\w+)/gm;

async function bundle(name) {
  const modules = new Map();
  const bodies = [];
  const linked = async (file, within) => {
    if (within.includes(file)) throw new Error(`${file} imports itself through ${within.join(", ")}`);
    const text = await readText(file);
    const parts = [];
    let last = 0;
    for (const match of text.matchAll(importLine)) {
      const dependency = match[2];
      if (!modules.has(dependency)) modules.set(dependency, await module(dependency, [...within, file]));
      parts.push(text.slice(last, match.index), `const { ${match[1].trim()} } = ${modules.get(dependency).variable};\n`);
      last = match.index + match[0].length;
    }
    parts.push(text.slice(last));
    return parts.join("");
  };
  const module = async (file, within) => {
    const text = await linked(file, within);
    const names = [...text.matchAll(exportedName)].map((match) => match[1]);
    const variable = `module_${file.replace(/\W/g, "_")}`;
    bodies.push(`const ${variable} = (() => {\n${text.replace(/^export /gm, "")}\nreturn { ${names.join(", ")} };\n})();\n`);
    return { variable };
  };
  const main = await linked(name, []);
  return bodies.join("") + main;
}

// kresp-web.json and every file it lists, by name, as base64. A manifest the
// page would refuse stops the build instead.
async function published() {
  if (!withScripts) return {};
  let manifestBytes;
  try {
    manifestBytes = await read("kresp-web.json");
  } catch {
    return {};
  }
  const manifest = JSON.parse(manifestBytes.toString("utf8"));
  const stored = { "kresp-web.json": manifestBytes.toString("base64") };
  for (const name of [...(manifest.scripts ?? []), ...(manifest.files ?? [])]) {
    stored[name] = (await read(name)).toString("base64");
  }
  return stored;
}

const replacements = [
  ['<link rel="stylesheet" href="style.css">', async () => `<style>\n${inlined("style.css", await readText("style.css"))}</style>`],
  ['<script src="kresp.js"></script>', async () =>
    `<script type="application/octet-stream" id="kresp-core-wasm">${(await read("kresp-core.wasm")).toString("base64")}</script>\n` +
    // Not run here: the text of the worker that kresp.js starts.
    `<script type="text/plain" id="kresp-worker-source">\n${inlined("kresp-core.js", await readText("kresp-core.js"))}\n` +
    `${inlined("kresp-worker.js", await readText("kresp-worker.js"))}</script>\n` +
    `<script>\n${inlined("kresp.js", await readText("kresp.js"))}\n</script>`],
  ['<script type="module" src="app.js"></script>', async () =>
    // "<" escaped keeps the data from ending its element.
    `<script type="application/json" id="kresp-published">${JSON.stringify(await published()).replace(/</g, "\\u003c")}</script>\n` +
    `<script type="module">\n${inlined("app.js", await bundle("app.js"))}\n</script>`],
];

let html = await readText("index.html");
for (const [tag, content] of replacements) {
  if (!html.includes(tag)) throw new Error(`index.html has no ${tag}`);
  const text = await content();
  // A function, so that "$" in the text stays as it is.
  html = html.replace(tag, () => text);
}
await writeFile(output, html);
