// The scripts published with the page: kresp-web.json and the files it
// lists, checked when the page loads, so that a publisher's slip is shown
// with the file it concerns instead of a page that offers nothing.

const manifestName = "kresp-web.json";
const knownKeys = ["scripts", "files"];

function problem(ja, en) {
  return { ja, en };
}

function stringList(manifest, key, problems) {
  const value = manifest[key] ?? [];
  if (Array.isArray(value) && value.every((name) => typeof name === "string")) return value;
  problems.push(problem(`${manifestName} の "${key}" は文字列の配列でなければなりません。`,
    `"${key}" in ${manifestName} must be an array of strings.`));
  return [];
}

// Reads the manifest and its files through read(name), which resolves to the
// bytes or to null when there is no such file. Resolves to { published,
// scripts, files, problems }: published is false when there is no manifest;
// scripts are those offered, files every loaded file by its listed name, and
// problems the publisher's slips, each { ja, en }.
export async function loadPublished(read) {
  const problems = [];
  const none = { published: false, scripts: [], files: new Map(), problems };
  const manifestBytes = await read(manifestName);
  if (manifestBytes === null) return none;
  let manifest;
  try {
    manifest = JSON.parse(new TextDecoder().decode(manifestBytes));
  } catch (error) {
    problems.push(problem(`${manifestName} は JSON として読めません：${error.message}`,
      `${manifestName} is not valid JSON: ${error.message}`));
    return { ...none, published: true };
  }
  if (typeof manifest !== "object" || manifest === null || Array.isArray(manifest)) {
    problems.push(problem(`${manifestName} は JSON のオブジェクトでなければなりません。`,
      `${manifestName} must hold a JSON object.`));
    return { ...none, published: true };
  }
  for (const key of Object.keys(manifest)) {
    if (!knownKeys.includes(key)) {
      problems.push(problem(`${manifestName} に知らないキー "${key}" があります。読むのは "scripts" と "files" だけです。`,
        `${manifestName} has an unknown key "${key}"; only "scripts" and "files" are read.`));
    }
  }
  const scriptNames = stringList(manifest, "scripts", problems);
  const listed = [...new Set([...scriptNames, ...stringList(manifest, "files", problems)])];

  const files = new Map();
  const missing = new Set();
  await Promise.all(listed.map(async (name) => {
    const bytes = await read(name);
    if (bytes === null) missing.add(name);
    else files.set(name, bytes);
  }));
  for (const name of listed.filter((name) => missing.has(name))) {
    problems.push(problem(`${manifestName} にある "${name}" が公開されていません（読み込めません）。`,
      `"${name}" is listed in ${manifestName} but cannot be loaded.`));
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
          problems.push(problem(`"${script}" が使う "${named.name}" が ${manifestName} にありません。`,
            `"${script}" names "${named.name}", which ${manifestName} does not list.`));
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
      problems.push(problem(`"${script}" は ${names} がないため、実行できません。`,
        `"${script}" is withheld: it needs ${names}.`));
    }
  }
  return { published: true, scripts, files, problems };
}
