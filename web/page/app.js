// The page: the user brings an image, the scripts come from the folder the
// page is published in (kresp-web.json), from the single-file page itself,
// or from the user, and each script runs through kresp.run on its own, as
// the launcher runs one patcher each. Its second panel makes a script from
// two images through kresp.make.
//
// Every result belongs to one image: choosing another one, a failed zip or
// added scripts drop every card, answer and download of the one before.
import { loadPublished } from "./manifest.js";
import { badges, messageTexts, questionWords, runOutcome, shownText } from "./outcomes.js";
import { ZipEncryptedError, ZipMethodError, extractZipEntry, listZip } from "./zip.js";

const $ = (id) => document.getElementById(id);
// The single-file page as it was loaded, before this code changed anything:
// the template of the pages that its publish panel makes.
const ownSource = document.getElementById("kresp-published")
  ? `<!doctype html>\n${document.documentElement.outerHTML}\n`
  : null;
const shiftJis = new TextDecoder("shift_jis");
const encoder = new TextEncoder();

// Every file the scripts may name, by its path in the run's directory.
let publishedFiles = new Map();
const addedFiles = new Map();
// The top-level scripts offered, in order: { name, checkbox }.
const scripts = [];
// The names among them of patch files (IPS, BPS, UPS) that no script names.
const patchFiles = new Set();
let image = null; // { name, bytes, crc32 }
let texts = null; // the patcher's texts by message id, fetched for the first outcome
let messageList = null; // the same as kresp.messages() gives them
let zipBytes = null;
// Count the images chosen and the resets of the results: work begun for an
// earlier one stops there.
let imageGeneration = 0;
let generation = 0;
// The answers that pending questions wait for, each called with null when
// their image is gone.
const pendingQuestions = new Set();

// ---- The results ----

// Drops every result: cards, downloads and pending questions.
function resetResults() {
  ++generation;
  for (const answer of pendingQuestions) answer(null);
  pendingQuestions.clear();
  for (const link of document.querySelectorAll("#results a.download[href]")) URL.revokeObjectURL(link.href);
  $("results").replaceChildren();
}

// ---- The image ----

function showImageError(text) {
  $("image-error").textContent = text;
  $("image-error").hidden = !text;
}

function baseName(path) {
  return path.slice(path.lastIndexOf("/") + 1);
}

// Files in a zip that come with an image but are none.
const notImage = /\.(txt|md|nfo|diz|doc|docx|pdf|rtf|htm|html|url|jpg|jpeg|png|gif|bmp|ips|kresp|json)$/i;

function isZip(name, bytes) {
  return /\.zip$/i.test(name) ||
    (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04);
}

function clearImage() {
  image = null;
  showImageProgress(false);
  $("image-info").hidden = true;
  $("image-warning").hidden = true;
  updatePatchButton();
}

async function chooseImage(file) {
  resetResults();
  const current = ++imageGeneration;
  showImageError("");
  clearImage();
  $("zip-choice").hidden = true;
  zipBytes = null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (current !== imageGeneration) return;
  if (!isZip(file.name, bytes)) {
    await setImage(file.name, bytes, current);
    return;
  }
  let entries;
  try {
    entries = listZip(bytes);
  } catch {
    showImageError("ZIPファイルを読めません。 / The zip file cannot be read.");
    return;
  }
  // The .nes images, else any file but texts, pictures and patches: a
  // readme is never the target.
  const images = entries.filter((e) => /\.nes$/i.test(e.name));
  const candidates = images.length > 0 ? images : entries.filter((e) => !notImage.test(e.name));
  if (candidates.length === 0) {
    showImageError(entries.length === 0
      ? "ZIPの中にファイルがありません。 / The zip holds no file."
      : "ZIPの中に対象ファイル（.nes など）がありません。 / The zip holds no image (such as a .nes file).");
    return;
  }
  zipBytes = bytes;
  if (candidates.length === 1) {
    await takeFromZip(candidates[0], current);
    return;
  }
  const select = $("zip-entry");
  select.replaceChildren(new Option("選んでください / Choose one", ""));
  for (const entry of candidates) select.add(new Option(entry.name, entry.name));
  select.entries = candidates;
  $("zip-choice").hidden = false;
  select.focus();
}

async function takeFromZip(entry, current) {
  try {
    const bytes = await extractZipEntry(zipBytes, entry);
    if (current === imageGeneration) await setImage(baseName(entry.name), bytes, current);
  } catch (error) {
    if (current !== imageGeneration) return;
    const why = error instanceof ZipMethodError
      ? { ja: `圧縮方式 ${error.methodName} には対応していません。deflate か無圧縮の ZIP にしてください`,
        en: `its compression method, ${error.methodName}, is not supported; use a zip made with deflate or no compression` }
      : error instanceof ZipEncryptedError
        ? { ja: "暗号化されています", en: "it is encrypted" }
        : { ja: "壊れています", en: "it is damaged" };
    showImageError(`ZIPの中の ${entry.name} を取り出せません：${why.ja}。 / ` +
      `${entry.name} cannot be taken from the zip: ${why.en}.`);
  }
}

// A bar without a share, while the worker reads a chosen image.
function showImageProgress(working) {
  $("image-progress").hidden = !working;
}

async function setImage(name, bytes, current) {
  showImageProgress(true);
  const shown = await globalThis.kresp.digests(bytes);
  // A later choice wins, whichever finishes first.
  if (current !== imageGeneration) return;
  showImageProgress(false);
  image = { name, bytes, crc32: shown.crc32 };
  $("info-name").textContent = name;
  $("info-size").textContent = `${bytes.length.toLocaleString("ja-JP")} バイト / bytes`;
  $("info-crc32").textContent = shown.crc32;
  $("info-md5").textContent = shown.md5;
  $("info-sha1").textContent = shown.sha1;
  $("info-check").textContent = shown.checkValue;
  // Lists of known-good dumps leave an iNES image's header out.
  for (const key of ["crc32", "sha1"]) {
    $(`info-headerless-${key}`).textContent = shown.headerless?.[key] ?? "";
    for (const element of [$(`info-headerless-${key}`), $(`info-headerless-${key}`).previousElementSibling]) {
      element.hidden = !shown.headerless;
    }
  }
  $("image-info").hidden = false;
  const warning = bytes.length === 0
    ? "このファイルは空（0バイト）です。 / This file is empty (0 bytes)."
    : /\.(nes|zip)$/i.test(name) ? ""
    : "このファイルは .nes ではありません。パッチが意図するファイルか確かめてください。 / " +
      "This file is not a .nes image; make sure it is the one the patch is for.";
  $("image-warning").textContent = warning;
  $("image-warning").hidden = !warning;
  updatePatchButton();
}

// ---- The scripts ----

// The files among the given ones that their scripts name, found by the core
// as a run finds them: the scripts that \include lines run, and every file
// named (an IPS file that a script applies is its data, not a patch of its
// own).
async function namedByScripts(files) {
  const names = [...files.keys()];
  const included = new Set();
  const named = new Set();
  for (const [name, bytes] of files) {
    if (!/\.kresp$/i.test(name)) continue;
    for (const entry of await globalThis.kresp.namedFiles(bytes, names)) {
      if (entry.file === null) continue;
      named.add(entry.file);
      if (entry.include) included.add(entry.file);
    }
  }
  return { included, named };
}

function offerScript(name, checked) {
  const existing = scripts.find((s) => s.name === name);
  if (existing) return;
  const label = document.createElement("label");
  const checkbox = document.createElement("input");
  checkbox.type = "checkbox";
  checkbox.checked = checked;
  checkbox.value = name;
  checkbox.addEventListener("change", updatePatchButton);
  label.append(checkbox, " ", name);
  $("script-list").append(label);
  $("script-list").hidden = false;
  scripts.push({ name, checkbox });
}

// A published file's bytes, or null when there is none: from the
// single-file page's own data, or from the folder the page is served from.
function publishedReader() {
  const inline = document.getElementById("kresp-published");
  if (inline) {
    const stored = JSON.parse(inline.textContent);
    return async (name) => (Object.hasOwn(stored, name)
      ? Uint8Array.from(atob(stored[name]), (c) => c.charCodeAt(0))
      : null);
  }
  return async (name) => {
    try {
      const response = await fetch(name);
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch {
      return null;
    }
  };
}

// A list of { ja, en } texts, one item each, hidden when empty.
function showProblems(list, problems) {
  list.replaceChildren(...problems.map((words) => {
    const item = document.createElement("li");
    setWords(item, words);
    return item;
  }));
  list.hidden = problems.length === 0;
}

async function loadManifest() {
  const status = $("scripts-status");
  const published = await loadPublished(publishedReader());
  publishedFiles = published.files;
  showProblems($("publish-problems"), published.problems);
  for (const name of published.scripts) offerScript(name, true);
  status.textContent = published.scripts.length > 0
    ? "このページと一緒に公開されたパッチ： / Scripts published with this page:"
    : "このページと一緒に公開されたパッチはありません。下から追加してください。 / " +
      "No scripts are published with this page; add them below.";
  updatePatchButton();
}

async function addScriptFiles(fileList) {
  resetResults();
  for (const file of fileList) {
    // A folder's files come with paths under the folder's own name.
    const path = file.webkitRelativePath ? file.webkitRelativePath.replace(/^[^/]*\//, "") : file.name;
    addedFiles.set(path, new Uint8Array(await file.arrayBuffer()));
  }
  const { included, named } = await namedByScripts(addedFiles);
  for (const [name, bytes] of addedFiles) {
    if (/\.kresp$/i.test(name)) {
      offerScript(name, !included.has(name));
    } else if (!named.has(name) && await globalThis.kresp.patchFormat(bytes)) {
      // A patch file that no script names is applied as the command line
      // applies one in a script's place.
      patchFiles.add(name);
      offerScript(name, true);
    }
  }
  updatePatchButton();
}

// ---- Patching ----

function updatePatchButton() {
  $("patch-button").disabled = !image || !scripts.some((s) => s.checkbox.checked);
}

// The launcher's naming: the script's base name with the image's extension.
// A patch file's output is named after the image, with the patch's base
// name in brackets: "Game (fix).sfc".
function outputName(script, imageName) {
  const dot = imageName.lastIndexOf(".");
  const extension = dot > 0 ? imageName.slice(dot) : "";
  if (patchFiles.has(script)) {
    return `${imageName.slice(0, dot > 0 ? dot : imageName.length)} (${globalThis.kresp.withExtension(script, "")})${extension}`;
  }
  return baseName(script).replace(/\.kresp$/i, "") + extension;
}

function setWords(element, { ja, en }) {
  const english = document.createElement("span");
  english.className = "en";
  english.lang = "en";
  english.textContent = en;
  element.replaceChildren(ja, " ", english);
}

function setState(article, state, words = null) {
  article.className = `result ${state}`;
  article.dataset.state = state;
  const badge = badges[state];
  article.querySelector(".badge").textContent = `${badge.ja} / ${badge.en}`;
  const summary = article.querySelector(".summary");
  if (!summary) return;
  if (words) setWords(summary, words);
  summary.hidden = !words;
}

// Resolves to the answer line, or to null when the image is gone first.
function askQuestion(article, words) {
  const question = article.querySelector(".question");
  setWords(question.querySelector(".reason"), words);
  question.hidden = false;
  const yes = question.querySelector(".answer-yes");
  const no = question.querySelector(".answer-no");
  yes.focus();
  return new Promise((resolve) => {
    const done = (line) => {
      pendingQuestions.delete(done);
      question.hidden = true;
      yes.onclick = no.onclick = null;
      resolve(line);
    };
    pendingQuestions.add(done);
    yes.onclick = () => done("y\n");
    no.onclick = () => done("n\n");
  });
}

// The next question of any card, once this one is answered.
function focusNextQuestion() {
  const next = document.querySelector("#results .question:not([hidden]) .answer-yes");
  next?.focus();
}

// Runs one script from a fresh state; a question is answered in the page
// and the run replayed from the start with every answer so far, which
// gives exactly the interactive run, since runs are deterministic. Stops
// without a trace once the image it ran on is no longer the chosen one.
async function runScript(script, files, article, target, current) {
  const output = outputName(script, target.name);
  const args = [target.name, script, output];
  const consoleText = article.querySelector(".console");
  let answers = "";
  for (;;) {
    setState(article, "running");
    const result = await globalThis.kresp.run({ args, files, input: encoder.encode(answers) });
    if (current !== generation) return;
    if (result.outcome.questionUnanswered && result.unansweredAt !== null) {
      const text = shiftJis.decode(result.stdout.subarray(0, result.unansweredAt));
      consoleText.textContent = text;
      setState(article, "waiting");
      const answer = await askQuestion(article, questionWords(result.outcome));
      if (answer === null || current !== generation) return;
      answers += answer;
      focusNextQuestion();
      continue;
    }
    messageList ??= globalThis.kresp.messages();
    texts ??= messageList.then(messageTexts);
    const known = await texts;
    const outcome = runOutcome(result, output, known);
    if (current !== generation) return;
    // The details of a refusal follow the text, as a terminal shows both.
    consoleText.textContent = shownText(shiftJis.decode(result.stdout), known) + shiftJis.decode(result.stderr);
    setState(article, outcome.state, outcome);
    if (outcome.state === "ok" || outcome.state === "differs") {
      const link = article.querySelector(".download");
      link.href = URL.createObjectURL(new Blob([result.files[output]], { type: "application/octet-stream" }));
      link.download = output;
      link.textContent = `ダウンロード / Download: ${output}`;
      link.hidden = false;
    }
    return;
  }
}

async function patch() {
  resetResults();
  const current = generation;
  const target = image;
  const results = $("results");
  const chosen = scripts.filter((s) => s.checkbox.checked).map((s) => s.name);
  const files = Object.fromEntries([...publishedFiles, ...addedFiles]);
  // As the launcher refuses to patch one of its own outputs; a file of the
  // patch under the same name would be overwritten by the image.
  if (chosen.some((script) => outputName(script, target.name) === target.name)) {
    results.textContent = "選ばれたファイルはパッチの出力ファイルです。処理は行われません。 / " +
      "The chosen image is one of the patch's outputs; nothing is done.";
    return;
  }
  if (target.name in files) {
    results.textContent = "選ばれたファイルはパッチのファイルと同じ名前です。処理は行われません。 / " +
      "The chosen image has the name of one of the patch's files; nothing is done.";
    return;
  }
  files[target.name] = target.bytes;
  const template = $("result-template").content;
  await Promise.all(chosen.map((script) => {
    const article = template.firstElementChild.cloneNode(true);
    article.dataset.script = script;
    article.dataset.imageCrc32 = target.crc32;
    article.querySelector(".script-name").textContent = script;
    article.querySelector(".image-name").textContent = `${target.name} · CRC32 ${target.crc32}`;
    results.append(article);
    return runScript(script, files, article, target, current);
  }));
}

// ---- Making a script ----

// The two images: { name, bytes } each.
const makeImages = { original: null, modified: null };

// Count the resets of the maker's result and the choices of each image:
// work begun before one is dropped.
let makeGeneration = 0;
const makeChoices = { original: 0, modified: 0 };

function resetMakeResults() {
  ++makeGeneration;
  for (const link of document.querySelectorAll("#make-results a.download")) URL.revokeObjectURL(link.href);
  $("make-results").replaceChildren();
}

async function chooseMakeImage(which, file) {
  resetMakeResults();
  makeImages[which] = null;
  $(`${which}-info`).textContent = "";
  updateMakeButton();
  const current = ++makeChoices[which];
  const bytes = new Uint8Array(await file.arrayBuffer());
  const check = await globalThis.kresp.checkValue(bytes);
  if (current !== makeChoices[which]) return;
  makeImages[which] = { name: file.name, bytes };
  $(`${which}-info`).textContent =
    `${bytes.length.toLocaleString("ja-JP")} バイト / bytes、ハッシュもどき / check value ${check}`;
  // The names follow the modified image until the user writes their own.
  if (which === "modified") {
    if (!$("make-script-name").dataset.edited) $("make-script-name").value = globalThis.kresp.withExtension(file.name, ".kresp");
    if (!$("make-ips-name").dataset.edited) $("make-ips-name").value = ipsNameFor(file.name);
  }
  updateMakeButton();
}

// A name for the IPS file that the maker takes: a script names it on an
// \ips_o line, which kresp reads lowered, with blanks merged, so the maker
// asks for printable ASCII without capitals or blanks that Windows can
// hold. "Game (E).nes" gives "game_(e).ips".
function ipsNameFor(imageName) {
  let stem = globalThis.kresp.withExtension(imageName, "")
    .replace(/[A-Z]/g, (c) => c.toLowerCase())
    .replace(/[^!-~]|[\\/:*?"<>|]/g, "_");
  if (/^_*$/.test(stem)) stem = "patch";
  // A device name stays one whatever its extension.
  if (/^(con|prn|aux|nul|conin\$|conout\$|com[1-9]|lpt[1-9])$/.test(stem)) stem += "_";
  return `${stem}.ips`;
}

function updateMakeButton() {
  $("make-ips-name").disabled = !$("make-ips").checked;
  $("make-button").disabled = !makeImages.original || !makeImages.modified ||
    $("make-script-name").value.trim() === "" || ($("make-ips").checked && $("make-ips-name").value.trim() === "");
}

function addDownload(article, name, bytes) {
  const link = document.createElement("a");
  link.className = "download";
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = baseName(name);
  link.textContent = `ダウンロード / Download: ${baseName(name)}`;
  article.querySelector(".downloads").append(link);
}

async function makeScript() {
  const script = $("make-script-name").value.trim();
  const options = {
    script,
    comments: $("make-comments").value.split("\n").filter((line) => line.trim() !== ""),
  };
  if ($("make-ips").checked) options.ips = $("make-ips-name").value.trim();
  const article = $("make-result-template").content.firstElementChild.cloneNode(true);
  article.dataset.script = script;
  article.querySelector(".script-name").textContent = script;
  resetMakeResults();
  const current = makeGeneration;
  $("make-results").replaceChildren(article);
  setState(article, "running");
  const result = await globalThis.kresp.make({ ...makeImages, options });
  messageList ??= globalThis.kresp.messages();
  const messages = await messageList;
  if (current !== makeGeneration) return;
  article.querySelector(".console").textContent = shiftJis.decode(result.stdout);
  article.querySelector(".console-en").textContent = shiftJis.decode(result.stdoutEnglish);
  if (result.status !== 0) {
    // The reason by the failure's message id, so that a reworded text words it too.
    const reason = messageTexts(messages).get(result.outcome?.message);
    setState(article, "failed", reason ? {
      ja: `スクリプトを作れませんでした。何も書き込んでいません。理由：${reason.ja}。`,
      en: `The script was not made; nothing was written. Reason: ${reason.en}.`,
    } : {
      ja: "スクリプトを作れませんでした。何も書き込んでいません。理由は下のとおりです。",
      en: "The script was not made; nothing was written. The maker says why below.",
    });
    return;
  }
  const made = options.ips ? { ja: `${script} と ${options.ips}`, en: `${script} and ${options.ips}` }
    : { ja: script, en: script };
  setState(article, "ok", { ja: `${made.ja} を作りました。`, en: `${made.en} made.` });
  addDownload(article, script, result.files[script]);
  if (options.ips) addDownload(article, options.ips, result.files[options.ips]);
}

// ---- Publishing a page ----

// The files chosen for the page, by name, and the files among them that a
// script expects as its original and the author chose to publish anyway.
const publishFiles = new Map();
const confirmedOriginals = new Set();
// What the panel found in the chosen files: the names no script names, and
// the originals, name -> the script that expects it.
let publishFindings = { unnamed: new Set(), originals: new Map() };
// The check value of each chosen file's bytes, worked out once.
const checkValues = new WeakMap();
// Counts the checks begun: only the latest one shows.
let publishGeneration = 0;

function base64(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(text);
}

// The single-file page to fill: this very page when it is one, else the one
// published beside the folder form. null when there is none.
async function singleFileTemplate() {
  if (ownSource) return ownSource;
  try {
    const response = await fetch("kresp-patch.html");
    return response.ok ? await response.text() : null;
  } catch {
    return null;
  }
}

function publishManifest() {
  const boxes = [...$("publish-list").querySelectorAll("input")];
  const scripts = boxes.filter((box) => box.checked).map((box) => box.value);
  return { scripts, files: [...publishFiles.keys()].filter((name) => !scripts.includes(name)) };
}

function publishedSet() {
  const files = new Map(publishFiles);
  files.set("kresp-web.json", encoder.encode(JSON.stringify(publishManifest())));
  return files;
}

// Which chosen files no script names, and which are the very image a
// script expects before patching: publishing that one gives the original
// away.
async function findInPublishFiles() {
  const names = [...publishFiles.keys()];
  const scriptNames = names.filter((name) => /\.kresp$/i.test(name));
  const named = new Set(publishManifest().scripts);
  const expected = new Map();
  for (const script of scriptNames) {
    for (const entry of await globalThis.kresp.namedFiles(publishFiles.get(script), names)) {
      if (entry.file !== null) named.add(entry.file);
    }
    for (const value of await globalThis.kresp.expectedCheckValues(publishFiles.get(script))) {
      if (!expected.has(value)) expected.set(value, script);
    }
  }
  const originals = new Map();
  for (const name of names) {
    if (/\.kresp$/i.test(name) || publishFiles.get(name).length === 0 || expected.size === 0) continue;
    const bytes = publishFiles.get(name);
    if (!checkValues.has(bytes)) checkValues.set(bytes, await globalThis.kresp.checkValue(bytes));
    const value = checkValues.get(bytes);
    if (expected.has(value)) originals.set(name, expected.get(value));
  }
  return { unnamed: new Set(names.filter((name) => !named.has(name))), originals };
}

// Every chosen file, its size, what the panel found in it, and a button
// that takes it out.
function showPublishFiles() {
  const list = $("publish-files");
  list.replaceChildren(...[...publishFiles].map(([name, bytes]) => {
    const item = document.createElement("li");
    item.dataset.name = name;
    const title = document.createElement("span");
    title.className = "file-name";
    title.textContent = name;
    const size = document.createElement("span");
    size.className = "file-size";
    size.textContent = `${bytes.length.toLocaleString("ja-JP")} バイト / bytes`;
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove";
    remove.setAttribute("aria-label", `${name} を取り除く / Remove ${name}`);
    setWords(remove, { ja: "取り除く", en: "Remove" });
    remove.addEventListener("click", () => {
      publishFiles.delete(name);
      confirmedOriginals.delete(name);
      choosePublishFiles([]);
    });
    item.append(title, " ", size, " ", remove);
    if (publishFindings.unnamed.has(name)) {
      const note = document.createElement("p");
      note.className = "warning unnamed";
      setWords(note, { ja: "どのスクリプトもこのファイルを使いません。", en: "No script names this file." });
      item.append(note);
    }
    const script = publishFindings.originals.get(name);
    if (script) {
      const note = document.createElement("p");
      note.className = "error original";
      setWords(note, {
        ja: `これは "${script}" がパッチを当てる元のファイルです（ハッシュもどきが一致）。公開すると元のファイルを配ることになります。`,
        en: `This is the original image that "${script}" patches (its check value matches): publishing it gives the original away.`,
      });
      const label = document.createElement("label");
      const confirm = document.createElement("input");
      confirm.type = "checkbox";
      confirm.className = "confirm-original";
      confirm.checked = confirmedOriginals.has(name);
      confirm.addEventListener("change", () => {
        if (confirm.checked) confirmedOriginals.add(name);
        else confirmedOriginals.delete(name);
        updatePublish();
      });
      const words = document.createElement("span");
      setWords(words, { ja: "それでもこのファイルを公開する", en: "Publish this file all the same" });
      label.append(confirm, " ", words);
      item.append(note, label);
    }
    return item;
  }));
  list.hidden = publishFiles.size === 0;
}

// Originals the author has not confirmed: while there are any, no page is made.
const unconfirmedOriginals = () => [...publishFindings.originals.keys()].filter((name) => !confirmedOriginals.has(name));

// The page's checks, run on what it would publish.
async function updatePublish() {
  $("publish-result").replaceChildren();
  const current = ++publishGeneration;
  const files = publishedSet();
  const checked = await loadPublished(async (name) => files.get(name) ?? null);
  const findings = await findInPublishFiles();
  if (current !== publishGeneration) return;
  publishFindings = findings;
  showPublishFiles();
  showProblems($("publish-checks"), checked.problems);
  $("publish-button").disabled = checked.scripts.length === 0 || $("publish-name").value.trim() === "" ||
    unconfirmedOriginals().length > 0;
}

async function choosePublishFiles(fileList) {
  for (const file of fileList) publishFiles.set(file.name, new Uint8Array(await file.arrayBuffer()));
  // A file chosen again is looked at again.
  for (const file of fileList) confirmedOriginals.delete(file.name);
  const { included } = await namedByScripts(publishFiles);
  const list = $("publish-list");
  const ticked = new Map([...list.querySelectorAll("input")].map((box) => [box.value, box.checked]));
  list.querySelectorAll("label").forEach((label) => label.remove());
  for (const name of publishFiles.keys()) {
    if (!/\.kresp$/i.test(name)) continue;
    const label = document.createElement("label");
    const checkbox = document.createElement("input");
    checkbox.type = "checkbox";
    checkbox.value = name;
    checkbox.checked = ticked.get(name) ?? !included.has(name);
    checkbox.addEventListener("change", updatePublish);
    label.append(checkbox, " ", name);
    list.append(label);
  }
  list.hidden = list.querySelector("label") === null;
  await updatePublish();
}

async function makePage() {
  const result = $("publish-result");
  if (unconfirmedOriginals().length > 0) return;
  const template = await singleFileTemplate();
  if (template === null) {
    result.textContent = "このページの1ファイル版（kresp-patch.html）が見つかりません。 / " +
      "The single-file form of this page (kresp-patch.html) cannot be found.";
    return;
  }
  const stored = {};
  for (const [name, bytes] of publishedSet()) stored[name] = base64(bytes);
  // "<" escaped keeps the data from ending its element.
  const data = JSON.stringify(stored).replace(/</g, "\\u003c");
  const html = template.replace(/(<script type="application\/json" id="kresp-published">)[^<]*(<\/script>)/,
    (_, open, close) => open + data + close);
  const name = $("publish-name").value.trim();
  const link = document.createElement("a");
  link.className = "download";
  link.href = URL.createObjectURL(new Blob([html], { type: "text/html" }));
  link.download = name;
  link.textContent = `ダウンロード / Download: ${name}`;
  result.replaceChildren(link);
}

// ---- Wiring ----

const dropZone = $("drop-zone");
dropZone.addEventListener("click", () => $("image-input").click());
dropZone.addEventListener("keydown", (event) => {
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    $("image-input").click();
  }
});
dropZone.addEventListener("dragover", (event) => {
  event.preventDefault();
  dropZone.classList.add("dragging");
});
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("dragging"));
dropZone.addEventListener("drop", (event) => {
  event.preventDefault();
  dropZone.classList.remove("dragging");
  if (event.dataTransfer.files.length > 0) chooseImage(event.dataTransfer.files[0]);
});
// Each file input hands its files on and is emptied, so that picking the
// same file again, changed since, is a change too.
function onFiles(input, take) {
  input.addEventListener("change", () => {
    const files = [...input.files];
    input.value = "";
    if (files.length > 0) take(files);
  });
}
onFiles($("image-input"), (files) => chooseImage(files[0]));
$("zip-entry").addEventListener("change", (event) => {
  resetResults();
  showImageError("");
  clearImage();
  const entry = event.target.entries.find((e) => e.name === event.target.value);
  if (entry) takeFromZip(entry, ++imageGeneration);
});
onFiles($("scripts-input"), addScriptFiles);
onFiles($("folder-input"), addScriptFiles);
$("patch-button").addEventListener("click", patch);
for (const which of ["original", "modified"]) {
  onFiles($(`${which}-input`), (files) => chooseMakeImage(which, files[0]));
}
for (const id of ["make-script-name", "make-ips-name"]) {
  $(id).addEventListener("input", () => {
    $(id).dataset.edited = "true";
    updateMakeButton();
  });
}
$("make-ips").addEventListener("change", updateMakeButton);
$("make-button").addEventListener("click", makeScript);
onFiles($("publish-input"), choosePublishFiles);
$("publish-name").addEventListener("input", updatePublish);
$("publish-button").addEventListener("click", makePage);

await globalThis.kresp.ready;
await loadManifest();
document.body.dataset.ready = "true";
