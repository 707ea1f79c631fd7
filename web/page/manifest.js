// The scripts published with the page: kresp-web.json and the files it
// lists, checked when the page loads, so that a publisher's slip is shown
// with the file it concerns instead of a page that offers nothing.

const manifestName = "kresp-web.json";
// What players see of the patch: texts, and the panels kept beside the
// patching one.
const textKeys = ["title", "name", "version", "author", "description"];
export const panelNames = ["make", "publish", "add"];
const knownKeys = ["scripts", "files", ...textKeys, "outputs", "panels", "languages", "addons"];

// A slip, as a text of texts.js: [id, values].
function problem(id, values = {}) {
  return [id, { manifest: manifestName, ...values }];
}

function stringList(manifest, key, problems) {
  const value = manifest[key] ?? [];
  if (Array.isArray(value) && value.every((name) => typeof name === "string")) return value;
  problems.push(problem("manifest-not-list", { key }));
  return [];
}

// The author's settings, each checked: { title, name, version, author,
// description } (strings, or absent), outputs (script -> output file name)
// and panels (the panels players see beside patching; null when the
// manifest does not say, and all show).
function readSettings(manifest, scripts, problems) {
  const settings = { outputs: {}, panels: null };
  for (const key of textKeys) {
    if (manifest[key] === undefined) continue;
    if (typeof manifest[key] === "string") settings[key] = manifest[key];
    else problems.push(problem("manifest-not-text", { key }));
  }
  const outputs = manifest.outputs ?? {};
  if (typeof outputs !== "object" || outputs === null || Array.isArray(outputs)) {
    problems.push(problem("manifest-outputs"));
  } else {
    for (const [script, output] of Object.entries(outputs)) {
      if (!scripts.includes(script)) problems.push(problem("manifest-output-unknown", { script }));
      else if (typeof output !== "string" || !/^[^/\\]+$/.test(output)) problems.push(problem("manifest-output-name", { script }));
      else settings.outputs[script] = output;
    }
  }
  settings.languages = readLanguages(manifest.languages ?? {}, problems);
  if (manifest.panels !== undefined) {
    const panels = stringList(manifest, "panels", problems);
    for (const panel of panels.filter((name) => !panelNames.includes(name))) {
      problems.push(problem("manifest-panel", { panel, known: panelNames.map((name) => `"${name}"`).join(", ") }));
    }
    settings.panels = panels.filter((name) => panelNames.includes(name));
  }
  return settings;
}

// The author's own languages for the page's texts:
// { code: { name, texts: { id: text } } }, code a language tag such as "fr"
// or "pt-br", lowered.
function readLanguages(languages, problems) {
  const read = {};
  if (typeof languages !== "object" || languages === null || Array.isArray(languages)) {
    problems.push(problem("manifest-languages"));
    return read;
  }
  for (const [code, language] of Object.entries(languages)) {
    const valid = /^[a-z]{2,3}(-[a-z0-9]{2,8})*$/i.test(code) && typeof language === "object" && language !== null &&
      typeof language.name === "string" && typeof (language.texts ?? {}) === "object" &&
      Object.values(language.texts ?? {}).every((text) => typeof text === "string");
    if (!valid) problems.push(problem("manifest-language", { code }));
    else read[code.toLowerCase()] = { name: language.name, texts: language.texts ?? {} };
  }
  return read;
}

// Add-ons: { base, extras: [{ script, requires }] }, base one of the
// scripts, each extra a listed file, in the order they apply, requiring
// only extras before it. null without them or when they cannot be read.
function readAddons(addons, scripts, listed, problems) {
  if (addons === undefined) return null;
  const shaped = typeof addons === "object" && addons !== null && typeof addons.base === "string" &&
    Array.isArray(addons.extras) && addons.extras.every((extra) => typeof extra === "object" && extra !== null &&
      typeof extra.script === "string" && (extra.requires === undefined ||
        (Array.isArray(extra.requires) && extra.requires.every((name) => typeof name === "string"))));
  if (!shaped) {
    problems.push(problem("manifest-addons"));
    return null;
  }
  if (!scripts.includes(addons.base)) {
    problems.push(problem("manifest-addon-base", { script: addons.base }));
    return null;
  }
  const extras = [];
  for (const { script, requires = [] } of addons.extras) {
    if (!listed.includes(script) || script === addons.base || extras.some((extra) => extra.script === script)) {
      problems.push(problem("manifest-addon-unlisted", { script }));
      return null;
    }
    const unknown = requires.find((name) => !extras.some((extra) => extra.script === name));
    if (unknown !== undefined) {
      problems.push(problem("manifest-addon-requires", { script, required: unknown }));
      return null;
    }
    extras.push({ script, requires });
  }
  return { base: addons.base, extras };
}

// Reads the manifest and its files through read(name), which resolves to the
// bytes or to null when there is no such file. Resolves to { published,
// scripts, listed, files, settings, problems }: published is false when
// there is no manifest; scripts are those offered, listed every script the
// manifest names, files every loaded file by its listed name, settings
// readSettings' and problems the publisher's slips, each [id, values] of
// texts.js.
export async function loadPublished(read) {
  const problems = [];
  const none = { published: false, scripts: [], listed: [], files: new Map(), settings: { outputs: {}, panels: null, languages: {}, addons: null }, problems };
  const manifestBytes = await read(manifestName);
  if (manifestBytes === null) return none;
  let manifest;
  try {
    manifest = JSON.parse(new TextDecoder().decode(manifestBytes));
  } catch (error) {
    problems.push(problem("manifest-not-json", { error: error.message }));
    return { ...none, published: true };
  }
  if (typeof manifest !== "object" || manifest === null || Array.isArray(manifest)) {
    problems.push(problem("manifest-not-object"));
    return { ...none, published: true };
  }
  for (const key of Object.keys(manifest)) {
    if (!knownKeys.includes(key)) {
      problems.push(problem("manifest-unknown-key", { key, known: knownKeys.map((known) => `"${known}"`).join(", ") }));
    }
  }
  const scriptNames = stringList(manifest, "scripts", problems);
  const listed = [...new Set([...scriptNames, ...stringList(manifest, "files", problems)])];
  const settings = readSettings(manifest, scriptNames, problems);
  settings.addons = readAddons(manifest.addons, scriptNames, listed, problems);

  const files = new Map();
  const missing = new Set();
  await Promise.all(listed.map(async (name) => {
    const bytes = await read(name);
    if (bytes === null) missing.add(name);
    else files.set(name, bytes);
  }));
  for (const name of listed.filter((name) => missing.has(name))) {
    problems.push(problem("manifest-not-loaded", { name }));
  }

  const reported = new Set();
  // The listed files a script needs, itself and through its includes, that
  // cannot be had: missing ones and names nobody listed. The core reads the
  // names and finds each among the listed ones as a run would.
  const unavailable = async (script, seen = new Set()) => {
    if (seen.has(script)) return [];
    seen.add(script);
    if (missing.has(script)) return [script];
    const lacking = [];
    for (const named of await globalThis.kresp.namedFiles(files.get(script), listed)) {
      if (named.file === null) {
        if (!reported.has(`${script}\n${named.name}`)) {
          reported.add(`${script}\n${named.name}`);
          problems.push(problem("manifest-unlisted", { script, name: named.name }));
        }
        lacking.push(named.name);
      } else if (named.include) {
        lacking.push(...await unavailable(named.file, seen));
      } else if (missing.has(named.file)) {
        lacking.push(named.file);
      }
    }
    return lacking;
  };

  const scripts = [];
  for (const script of scriptNames) {
    const lacking = [...new Set(await unavailable(script))];
    if (lacking.length === 0) {
      scripts.push(script);
    } else if (!missing.has(script)) {
      const names = lacking.map((name) => `"${name}"`).join(", ");
      problems.push(problem("manifest-withheld", { script, names }));
    }
  }
  // An extra that lacks a file is withheld, and with it those that require it.
  if (settings.addons) {
    const offered = [];
    for (const extra of settings.addons.extras) {
      const lacking = [...new Set(await unavailable(extra.script))];
      if (lacking.length > 0) {
        problems.push(problem("manifest-withheld", { script: extra.script, names: lacking.map((name) => `"${name}"`).join(", ") }));
      } else if (extra.requires.every((name) => offered.some((kept) => kept.script === name))) {
        offered.push(extra);
      }
    }
    settings.addons = { ...settings.addons, extras: offered };
  }
  return { published: true, scripts, listed: scriptNames, files, settings, problems };
}
