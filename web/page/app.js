// The page: the user brings an image, the scripts come from the folder the
// page is published in (kresp-web.json), from the single-file page itself,
// or from the user, and each script runs through kresp.run on its own, as
// the launcher runs one patcher each. Its second panel makes a script from
// two images through kresp.make.
//
// Every result belongs to one image: choosing another one, a failed zip or
// added scripts drop every card, answer and download of the one before.
import { addLanguages, language, localize, number, sentences, startLanguage, text } from "./language.js";
import { decodeLog } from "./log.js";
import { loadPublished, panelNames } from "./manifest.js";
import { messageTexts, questionWords, runOutcome, shownText } from "./outcomes.js";
import { ZipEncryptedError, ZipMethodError, extractZipEntry, listZip } from "./zip.js";

const $ = (id) => document.getElementById(id);
// The single-file page as it was loaded, before this code changed anything:
// the template of the pages that its publish panel makes.
const ownSource = document.getElementById("kresp-published")
  ? `<!doctype html>\n${document.documentElement.outerHTML}\n`
  : null;
const encoder = new TextEncoder();

// Every file the scripts may name, by its path in the run's directory.
let publishedFiles = new Map();
const addedFiles = new Map();
// What the author of a published page set: its texts, output names and panels.
let settings = { outputs: {}, panels: null, languages: {}, mismatch: "ask" };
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

// ---- Words ----

// Sentences ([id, values] each) in an element, worded again when the
// language changes; none empties and hides it.
function showWords(element, parts) {
  if (!parts || parts.length === 0) {
    element.removeAttribute("data-localized");
    element.textContent = "";
    element.hidden = true;
    return;
  }
  localize(element, (shown) => {
    shown.textContent = sentences(parts);
  });
  element.hidden = false;
}

const english = () => language() !== "ja";

// ---- The results ----

// Drops every result: cards, downloads and pending questions.
function resetResults() {
  ++generation;
  for (const answer of pendingQuestions) answer(null);
  pendingQuestions.clear();
  for (const link of document.querySelectorAll("#results a.download[href]")) URL.revokeObjectURL(link.href);
  $("results").removeAttribute("data-localized");
  $("results").replaceChildren();
}

// ---- The image ----

function showImageError(parts) {
  showWords($("image-error"), parts);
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
  showVerdicts();
}

async function chooseImage(file) {
  resetResults();
  const current = ++imageGeneration;
  showImageError(null);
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
    showImageError([["zip-unreadable"]]);
    return;
  }
  // The .nes images, else any file but texts, pictures and patches: a
  // readme is never the target.
  const images = entries.filter((e) => /\.nes$/i.test(e.name));
  const candidates = images.length > 0 ? images : entries.filter((e) => !notImage.test(e.name));
  if (candidates.length === 0) {
    showImageError([[entries.length === 0 ? "zip-empty" : "zip-no-image"]]);
    return;
  }
  zipBytes = bytes;
  if (candidates.length === 1) {
    await takeFromZip(candidates[0], current);
    return;
  }
  const select = $("zip-entry");
  select.replaceChildren(localize(new Option("", ""), (option) => {
    option.text = text("zip-choose");
  }));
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
      ? { textId: "zip-method", values: { method: error.methodName } }
      : { textId: error instanceof ZipEncryptedError ? "zip-encrypted" : "zip-damaged" };
    showImageError([["zip-entry-failed", { entry: entry.name, why }]]);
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
  localize($("info-size"), (size) => {
    size.textContent = text("bytes", { size: number(bytes.length) });
  });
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
  const warning = bytes.length === 0 ? "image-empty" : /\.(nes|zip)$/i.test(name) ? null : "image-not-nes";
  showWords($("image-warning"), warning && [[warning]]);
  await showVerdicts();
}

// ---- What the image is to each script ----

// The verdicts with which a page that refuses a mismatch still patches: the
// image itself, or the same with another iNES header, which the patcher's
// check value leaves out too.
const matching = new Set(["matches", "header-only"]);
// The verdict on the chosen image for each ticked script, by name.
let verdicts = new Map();
let verdictGeneration = 0;

// A patcher's text with its value, in both languages.
function messageWith(message, value) {
  return { ja: message.ja.replace("%s", value), en: message.en.replace("%s", value) };
}

// Before Patch: the chosen image's identity against what each ticked
// script expects, with the verdict and its cause in the player's language.
async function showVerdicts() {
  const current = ++verdictGeneration;
  verdicts = new Map();
  updatePatchButton();
  const files = new Map([...publishedFiles, ...addedFiles]);
  const chosen = image ? scripts.filter((s) => s.checkbox.checked && files.has(s.name)).map((s) => s.name) : [];
  const target = image;
  const found = new Map();
  if (chosen.length > 0) {
    messageList ??= globalThis.kresp.messages();
    texts ??= messageList.then(messageTexts);
  }
  const known = await texts;
  for (const script of chosen) found.set(script, await globalThis.kresp.verdict(target.bytes, files.get(script)));
  if (current !== verdictGeneration) return;
  verdicts = found;
  $("verdict-list").replaceChildren(...[...found].map(([script, verdict]) => {
    const item = document.createElement("li");
    item.dataset.script = script;
    item.dataset.verdict = verdict.verdict;
    const line = document.createElement("p");
    const size = String(Math.abs(verdict.sizeDifference));
    showWords(line, [["verdict-line", { script, verdict: { textId: `verdict-${verdict.verdict}` },
      reason: messageWith(known.get(verdict.reason), size) }]]);
    item.append(line);
    if (verdict.expected) {
      const values = (identity) => ({ ...identity, size: number(identity.size) });
      for (const [id, identity] of [["verdict-found", verdict.found],
        [verdict.expected.headerless ? "verdict-expected-headerless" : "verdict-expected", verdict.expected]]) {
        const shown = document.createElement("p");
        shown.className = "digest";
        showWords(shown, [[id, values(identity)]]);
        item.append(shown);
      }
    }
    return item;
  }));
  $("verdicts").hidden = found.size === 0;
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
  checkbox.addEventListener("change", showVerdicts);
  label.append(checkbox, " ", name);
  $("script-list").append(label);
  $("script-list").hidden = false;
  scripts.push({ name, checkbox });
  if (settings.addons?.base === name && settings.addons.extras.length > 0) offerExtras(settings.addons);
}

// The base's extras, each a box the player ticks; one ticked ticks what it
// requires, one cleared clears what requires it.
function offerExtras({ base, extras }) {
  const group = document.createElement("fieldset");
  group.className = "addons";
  const legend = localize(document.createElement("legend"), (shown) => {
    shown.textContent = text("addons", { base });
  });
  group.append(legend);
  const boxes = new Map();
  for (const { script, requires } of extras) {
    const label = document.createElement("label");
    const checkbox = document.createElement("input");
    checkbox.type = "checkbox";
    checkbox.value = script;
    checkbox.className = "addon";
    boxes.set(script, checkbox);
    const needs = localize(document.createElement("span"), (shown) => {
      shown.textContent = requires.length > 0 ? text("addon-requires", { names: requires.join(", ") }) : "";
    });
    label.append(checkbox, " ", script, needs);
    group.append(label);
  }
  // Ticked, an extra ticks what it requires, and theirs; cleared, every
  // extra that requires a cleared one is cleared, in order.
  const tickWithRequired = (script) => {
    for (const name of extras.find((extra) => extra.script === script).requires) {
      boxes.get(name).checked = true;
      tickWithRequired(name);
    }
  };
  for (const checkbox of boxes.values()) {
    checkbox.addEventListener("change", () => {
      if (checkbox.checked) tickWithRequired(checkbox.value);
      for (const { script, requires } of extras) {
        if (requires.some((name) => !boxes.get(name).checked)) boxes.get(script).checked = false;
      }
    });
  }
  $("script-list").append(group);
}

// The extras the player ticked, in the order they apply.
const tickedExtras = () => [...document.querySelectorAll("#script-list .addon")]
  .filter((box) => box.checked).map((box) => box.value);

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

// A list of texts ([id, values] each), one item each, hidden when empty.
function showProblems(list, problems) {
  list.replaceChildren(...problems.map((problem) => {
    const item = document.createElement("li");
    showWords(item, [problem]);
    return item;
  }));
  list.hidden = problems.length === 0;
}

async function loadManifest() {
  const status = $("scripts-status");
  const published = await loadPublished(publishedReader());
  publishedFiles = published.files;
  settings = published.settings;
  addLanguages(settings.languages);
  showProblems($("publish-problems"), published.problems);
  for (const name of published.scripts) offerScript(name, true);
  showWords(status, [[published.scripts.length > 0 ? "scripts-published" : "scripts-none"]]);
  showSettings();
  // A page the publish panel made says which panels players see.
  if (settings.panels !== null) await seedPublish(published);
  await showVerdicts();
}

// The page's title and what players read of the patch, as its author set
// them; the panels they did not keep are hidden, unless the address ends
// in #author.
function showSettings() {
  if (settings.title) {
    $("page-title").removeAttribute("data-text");
    $("page-title").textContent = settings.title;
    localize(document.querySelector("title"), () => {
      document.title = settings.title;
    });
  }
  $("patch-name").textContent = settings.name ?? "";
  localize($("patch-version"), (shown) => {
    shown.textContent = settings.version ? text("patch-version", { version: settings.version }) : "";
  });
  localize($("patch-author"), (shown) => {
    shown.textContent = settings.author ? text("patch-author", { author: settings.author }) : "";
  });
  $("patch-description").textContent = settings.description ?? "";
  for (const id of ["patch-version", "patch-author", "patch-description"]) $(id).hidden = $(id).textContent === "";
  $("patch-info").hidden = !["name", "version", "author", "description"].some((key) => settings[key]);
  if (settings.panels === null || location.hash === "#author") return;
  const shown = new Set(settings.panels);
  $("make-panel").hidden = !shown.has("make");
  $("publish-panel").hidden = !shown.has("publish");
  for (const element of document.querySelectorAll(".add-scripts")) element.hidden = !shown.has("add");
}

// A published page's publish panel starts from its files and settings, so
// that publishing again keeps them.
async function seedPublish(published) {
  for (const [name, bytes] of published.files) publishFiles.set(name, bytes);
  for (const key of ["title", "version", "author", "description"]) $(`publish-${key}`).value = settings[key] ?? "";
  $("publish-patch-name").value = settings.name ?? "";
  for (const box of $("publish-panels").querySelectorAll("input")) box.checked = settings.panels?.includes(box.value) ?? false;
  $("publish-refuse-mismatch").checked = settings.mismatch === "refuse";
  publishSeed = { scripts: new Set(published.listed), outputs: settings.outputs, addons: settings.addons };
  await choosePublishFiles([]);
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
  await showVerdicts();
}

// ---- Patching ----

// A page that refuses a mismatch patches once every ticked script's verdict
// is in and each is a match.
function mismatchRefused() {
  return settings.mismatch === "refuse" && image !== null &&
    scripts.some((s) => s.checkbox.checked && !matching.has(verdicts.get(s.name)?.verdict));
}

function updatePatchButton() {
  const refused = mismatchRefused();
  $("patch-button").disabled = !image || !scripts.some((s) => s.checkbox.checked) || refused;
  $("mismatch-refused").hidden = !refused || verdicts.size === 0;
}

// The launcher's naming: the script's base name with the image's extension.
// A published script's output is the name its author gave, if any; a patch
// file's is named after the image, with the patch's base name in brackets:
// "Game (fix).sfc".
function outputName(script, imageName) {
  if (Object.hasOwn(settings.outputs, script) && publishedFiles.has(script)) {
    return settings.outputs[script];
  }
  const dot = imageName.lastIndexOf(".");
  const extension = dot > 0 ? imageName.slice(dot) : "";
  if (patchFiles.has(script)) {
    return `${imageName.slice(0, dot > 0 ? dot : imageName.length)} (${globalThis.kresp.withExtension(script, "")})${extension}`;
  }
  return baseName(script).replace(/\.kresp$/i, "") + extension;
}

// A card's state: its class, its badge and, when given, its summary
// (sentences, [id, values] each).
function setState(article, state, parts = null) {
  article.className = `result ${state}`;
  article.dataset.state = state;
  localize(article.querySelector(".badge"), (badge) => {
    badge.textContent = text(`state-${state}`);
  });
  const summary = article.querySelector(".summary");
  if (summary) showWords(summary, parts);
}

// A download link for bytes, named in the page's language.
function setDownload(link, name, bytes) {
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  localize(link, (shown) => {
    shown.textContent = text("download", { name });
  });
  link.hidden = false;
}

// Resolves to the answer line, or to null when the image is gone first.
function askQuestion(article, parts) {
  const question = article.querySelector(".question");
  showWords(question.querySelector(".reason"), parts);
  question.hidden = false;
  const yes = question.querySelector(".answer-yes");
  const no = question.querySelector(".answer-no");
  focusFirstQuestion();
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

// The keyboard goes to the first question not answered yet, in the order
// of the cards, unless it is there already: a question asked later by a
// card further down does not take it from there.
function focusFirstQuestion() {
  const first = document.querySelector("#results .question:not([hidden])");
  if (first && !first.contains(document.activeElement)) first.querySelector(".answer-yes").focus();
}

// Runs one script from a fresh state; a question is answered in the page
// and the run replayed from the start with every answer so far, which
// gives exactly the interactive run, since runs are deterministic. Stops
// without a trace once the image it ran on is no longer the chosen one.
// Resolves to the output's bytes when the run wrote it, else to null. A
// step of a chain ({ output, number, count }) writes the chain's output and
// offers it only when it is the last.
async function runScript(script, files, article, target, current, step = null) {
  const output = step ? step.output : outputName(script, target.name);
  const args = [target.name, script, output];
  const names = [...args, ...Object.keys(files)];
  const consoleText = article.querySelector(".console");
  messageList ??= globalThis.kresp.messages();
  texts ??= messageList.then(messageTexts);
  const known = await texts;
  let answers = "";
  for (;;) {
    setState(article, "running");
    const result = await globalThis.kresp.run({ args, files, input: encoder.encode(answers) });
    if (current !== generation) return null;
    if (result.outcome.questionUnanswered && result.unansweredAt !== null) {
      const asked = answers.length / 2 + 1;
      localize(consoleText, (shown) => {
        shown.textContent = english()
          ? decodeLog(untilQuestion(result.stdoutEnglish, known, asked), names)
          : decodeLog(result.stdout.subarray(0, result.unansweredAt), names);
      });
      setState(article, "waiting");
      const answer = await askQuestion(article, questionWords(result.outcome));
      if (answer === null || current !== generation) return null;
      answers += answer;
      focusFirstQuestion();
      continue;
    }
    const outcome = runOutcome(result, output, known);
    // The details of a refusal follow the text, as a terminal shows both.
    localize(consoleText, (shown) => {
      const [out, details] = english() ? [result.stdoutEnglish, result.stderrEnglish] : [result.stdout, result.stderr];
      shown.textContent = shownText(decodeLog(out, names), known, english()) + decodeLog(details, names);
    });
    const wrote = outcome.state === "ok" || outcome.state === "differs";
    const last = !step || step.number === step.count;
    setState(article, outcome.state, outcome.state === "ok" && !last
      ? [["step-done", { script, number: step.number, count: step.count }]] : outcome.parts);
    if (wrote && last) setDownload(article.querySelector(".download"), output, result.files[output]);
    return wrote ? result.files[output] : null;
  }
}

// The English log up to the end of its asked-th question: the point that
// unansweredAt gives for the Japanese one.
function untilQuestion(bytes, known, asked) {
  const question = known.get("kHashPreMismatch");
  if (!question) return bytes;
  const pattern = encoder.encode(`${question.en}\n`);
  let found = 0;
  for (let at = 0; at + pattern.length <= bytes.length; ++at) {
    if (pattern.every((byte, i) => bytes[at + i] === byte) && ++found === asked) {
      return bytes.subarray(0, at + pattern.length);
    }
  }
  return bytes;
}

async function patch() {
  if (mismatchRefused()) return;
  resetResults();
  const current = generation;
  const target = image;
  const results = $("results");
  const chosen = scripts.filter((s) => s.checkbox.checked).map((s) => s.name);
  const files = Object.fromEntries([...publishedFiles, ...addedFiles]);
  // As the launcher refuses to patch one of its own outputs; a file of the
  // patch under the same name would be overwritten by the image.
  if (chosen.some((script) => outputName(script, target.name) === target.name)) {
    showWords(results, [["image-is-output"]]);
    return;
  }
  if (target.name in files) {
    showWords(results, [["image-is-patch-file"]]);
    return;
  }
  files[target.name] = target.bytes;
  const template = $("result-template").content;
  const card = (script) => {
    const article = template.firstElementChild.cloneNode(true);
    article.dataset.script = script;
    article.dataset.imageCrc32 = target.crc32;
    article.querySelector(".script-name").textContent = script;
    article.querySelector(".image-name").textContent = `${target.name} · CRC32 ${target.crc32}`;
    results.append(article);
    return article;
  };
  await Promise.all(chosen.map((script) => {
    const extras = settings.addons?.base === script ? tickedExtras() : [];
    if (extras.length === 0) return runScript(script, files, card(script), target, current);
    return runSteps([script, ...extras], files, card, target, current);
  }));
}

// A base and its extras: each step a run of its own on the output of the
// one before, given under the image's name, so that each checks what it
// patches with its own checks; one output, offered after the last step.
// A step that writes nothing ends the chain.
async function runSteps(steps, files, card, target, current) {
  const output = outputName(steps[0], target.name);
  let stepFiles = files;
  for (const [index, script] of steps.entries()) {
    const article = card(script);
    article.dataset.step = String(index + 1);
    const step = { output, number: index + 1, count: steps.length };
    const written = await runScript(script, stepFiles, article, target, current, step);
    if (written === null || current !== generation) return;
    stepFiles = { ...stepFiles, [target.name]: written };
  }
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
  $(`${which}-info`).removeAttribute("data-localized");
  $(`${which}-info`).textContent = "";
  updateMakeButton();
  const current = ++makeChoices[which];
  const bytes = new Uint8Array(await file.arrayBuffer());
  const check = await globalThis.kresp.checkValue(bytes);
  if (current !== makeChoices[which]) return;
  makeImages[which] = { name: file.name, bytes };
  localize($(`${which}-info`), (info) => {
    info.textContent = text("make-file-info", { size: number(bytes.length), check });
  });
  // The names follow the modified image until the user writes their own.
  if (which === "modified") {
    if (!$("make-script-name").dataset.edited) $("make-script-name").value = globalThis.kresp.withExtension(file.name, ".kresp");
    if (!$("make-ips-name").dataset.edited) $("make-ips-name").value = patchNameFor(file.name, ".ips");
    if (!$("make-bps-name").dataset.edited) $("make-bps-name").value = patchNameFor(file.name, ".bps");
  }
  updateMakeButton();
}

// A name for the IPS or BPS file that the maker takes: a script names it on
// an \ips_o or \bps_o line, which kresp reads lowered, with blanks merged,
// so the maker asks for printable ASCII without capitals or blanks that
// Windows can hold. "Game (E).nes" gives "game_(e).ips".
function patchNameFor(imageName, extension) {
  let stem = globalThis.kresp.withExtension(imageName, "")
    .replace(/[A-Z]/g, (c) => c.toLowerCase())
    .replace(/[^!-~]|[\\/:*?"<>|]/g, "_");
  if (/^_*$/.test(stem)) stem = "patch";
  // A device name stays one whatever its extension.
  if (/^(con|prn|aux|nul|conin\$|conout\$|com[1-9]|lpt[1-9])$/.test(stem)) stem += "_";
  return stem + extension;
}

function updateMakeButton() {
  const unnamed = (kind) => $(`make-${kind}`).checked && $(`make-${kind}-name`).value.trim() === "";
  $("make-ips-name").disabled = !$("make-ips").checked;
  $("make-bps-name").disabled = !$("make-bps").checked;
  $("make-button").disabled = !makeImages.original || !makeImages.modified ||
    $("make-script-name").value.trim() === "" || unnamed("ips") || unnamed("bps");
}

function addDownload(article, name, bytes) {
  const link = document.createElement("a");
  link.className = "download";
  setDownload(link, baseName(name), bytes);
  article.querySelector(".downloads").append(link);
}

async function makeScript() {
  const script = $("make-script-name").value.trim();
  const options = {
    script,
    comments: $("make-comments").value.split("\n").filter((line) => line.trim() !== ""),
  };
  if ($("make-ips").checked) options.ips = $("make-ips-name").value.trim();
  if ($("make-bps").checked) options.bps = $("make-bps-name").value.trim();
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
  const names = [makeImages.original.name, makeImages.modified.name, script, options.ips ?? options.bps ?? ""];
  localize(article.querySelector(".console"), (shown) => {
    shown.textContent = decodeLog(english() ? result.stdoutEnglish : result.stdout, names);
  });
  if (result.status !== 0) {
    // The reason by the failure's message id, so that a reworded text words it too.
    const reason = messageTexts(messages).get(result.outcome?.message);
    setState(article, "failed", [reason ? ["make-failed-reason", { reason }] : ["make-failed"]]);
    return;
  }
  const summary = options.ips ? ["made-with-ips", { script, ips: options.ips }]
    : options.bps ? ["made-with-bps", { script, bps: options.bps }] : ["made", { script }];
  setState(article, "ok", [summary]);
  addDownload(article, script, result.files[script]);
  const patchFile = options.ips ?? options.bps;
  if (patchFile) addDownload(article, patchFile, result.files[patchFile]);
}

// ---- Publishing a page ----

// The files chosen for the page, by name, and the files among them that a
// script expects as its original and the author chose to publish anyway.
const publishFiles = new Map();
const confirmedOriginals = new Set();
// The scripts ticked and output names of the published page itself, for
// the panel's first list.
let publishSeed = null;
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

// The manifest of the page to publish: its files, the scripts ticked, and
// the settings the author filled in; the panels not ticked are hidden from
// players.
function publishManifest() {
  const rows = [...$("publish-list").querySelectorAll(".publish-script")];
  const role = (row) => row.querySelector(".script-role").value;
  // Extras run only after their base, never on their own.
  const ticked = rows.filter((row) => row.querySelector("input[type=checkbox]").checked && role(row) !== "extra");
  const scripts = ticked.map((row) => row.dataset.name);
  const manifest = { scripts, files: [...publishFiles.keys()].filter((name) => !scripts.includes(name)) };
  for (const [key, id] of [["title", "publish-title"], ["name", "publish-patch-name"], ["version", "publish-version"],
    ["author", "publish-author"], ["description", "publish-description"]]) {
    const value = $(id).value.trim();
    if (value !== "") manifest[key] = value;
  }
  const outputs = {};
  for (const row of ticked) {
    const output = row.querySelector(".output-name").value.trim();
    if (output !== "") outputs[row.dataset.name] = output;
  }
  if (Object.keys(outputs).length > 0) manifest.outputs = outputs;
  const base = rows.find((row) => role(row) === "base");
  if (base) {
    manifest.addons = {
      base: base.dataset.name,
      extras: rows.filter((row) => role(row) === "extra").map((row) => ({
        script: row.dataset.name,
        requires: row.querySelector(".requires").value.split(",").map((name) => name.trim()).filter((name) => name !== ""),
      })),
    };
  }
  // The page's own languages go with it.
  if (Object.keys(settings.languages).length > 0) manifest.languages = settings.languages;
  if ($("publish-refuse-mismatch").checked) manifest.mismatch = "refuse";
  manifest.panels = [...$("publish-panels").querySelectorAll("input")]
    .filter((box) => box.checked && panelNames.includes(box.value)).map((box) => box.value);
  return manifest;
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
  // Scripts players run, and extras, which run after their base.
  const manifest = publishManifest();
  const named = new Set([...manifest.scripts, ...(manifest.addons?.extras.map((extra) => extra.script) ?? [])]);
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
    localize(size, (shown) => {
      shown.textContent = text("bytes", { size: number(bytes.length) });
    });
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove";
    localize(remove, (shown) => {
      shown.textContent = text("remove");
      shown.setAttribute("aria-label", text("remove-file", { name }));
    });
    remove.addEventListener("click", () => {
      publishFiles.delete(name);
      confirmedOriginals.delete(name);
      choosePublishFiles([]);
    });
    item.append(title, " ", size, " ", remove);
    if (publishFindings.unnamed.has(name)) {
      const note = document.createElement("p");
      note.className = "warning unnamed";
      showWords(note, [["file-unnamed"]]);
      item.append(note);
    }
    const script = publishFindings.originals.get(name);
    if (script) {
      const note = document.createElement("p");
      note.className = "error original";
      showWords(note, [["file-original", { script }]]);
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
      showWords(words, [["publish-anyway"]]);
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
  showWords($("publish-result"), null);
  const current = ++publishGeneration;
  const files = publishedSet();
  const checked = await loadPublished(async (name) => files.get(name) ?? null);
  const findings = await findInPublishFiles();
  if (current !== publishGeneration) return;
  publishFindings = findings;
  showPublishFiles();
  showProblems($("publish-checks"), checked.problems);
  const overlaps = checked.settings.addons ? await extrasOverlapping(checked.settings.addons, files) : [];
  if (current !== publishGeneration) return;
  showProblems($("publish-warnings"), overlaps);
  $("publish-button").disabled = checked.scripts.length === 0 || $("publish-name").value.trim() === "" ||
    unconfirmedOriginals().length > 0;
}

// Which bytes an extra writes, as a mask over the image: it runs on two
// blank images, every byte 0x00 and every byte 0xFF, and any byte it
// writes differs from one of them at least. null when it writes nothing
// there (a check refused, say).
const blankSize = 1 << 20;
async function bytesWritten(script, files) {
  let mask = new Uint8Array(blankSize);
  for (const fill of [0x00, 0xff]) {
    const result = await globalThis.kresp.run({
      args: ["blank.bin", script, "extra-output.bin"],
      files: { ...Object.fromEntries(files), "blank.bin": new Uint8Array(blankSize).fill(fill) },
      // Yes to every question: the blank image is never the expected one.
      input: encoder.encode("y\n".repeat(64)),
    });
    const output = result.files["extra-output.bin"];
    if (!output) return null;
    if (output.length > mask.length) mask = Uint8Array.from({ length: output.length }, (_, i) => mask[i] ?? 0);
    for (let i = 0; i < output.length; ++i) if (i >= blankSize || output[i] !== fill) mask[i] = 1;
  }
  return mask;
}

// Pairs of extras that write the same bytes: the later one's win, which
// an author should know. Each a text of texts.js.
async function extrasOverlapping(addons, files) {
  const masks = [];
  for (const { script } of addons.extras) masks.push({ script, mask: await bytesWritten(script, files) });
  const found = [];
  for (const [i, first] of masks.entries()) {
    for (const second of masks.slice(i + 1)) {
      if (!first.mask || !second.mask) continue;
      let count = 0;
      let offset = -1;
      for (let at = 0; at < Math.min(first.mask.length, second.mask.length); ++at) {
        if (first.mask[at] && second.mask[at]) {
          if (offset < 0) offset = at;
          ++count;
        }
      }
      if (count > 0) {
        found.push(["addons-overlap", { first: first.script, second: second.script, count,
          offset: offset.toString(16).toUpperCase() }]);
      }
    }
  }
  return found;
}

async function choosePublishFiles(fileList) {
  for (const file of fileList) publishFiles.set(file.name, new Uint8Array(await file.arrayBuffer()));
  // A file chosen again is looked at again.
  for (const file of fileList) confirmedOriginals.delete(file.name);
  const { included } = await namedByScripts(publishFiles);
  const list = $("publish-list");
  // What the rows said, kept for the scripts still there.
  const rows = [...list.querySelectorAll(".publish-script")];
  const ticked = new Map(rows.map((row) => [row.dataset.name, row.querySelector("input[type=checkbox]").checked]));
  const outputs = new Map(rows.map((row) => [row.dataset.name, row.querySelector(".output-name").value]));
  const roles = new Map(rows.map((row) => [row.dataset.name, row.querySelector(".script-role").value]));
  const requirements = new Map(rows.map((row) => [row.dataset.name, row.querySelector(".requires").value]));
  for (const row of rows) row.remove();
  for (const name of publishFiles.keys()) {
    if (!/\.kresp$/i.test(name)) continue;
    const row = document.createElement("div");
    row.className = "publish-script";
    row.dataset.name = name;
    const label = document.createElement("label");
    const checkbox = document.createElement("input");
    checkbox.type = "checkbox";
    checkbox.value = name;
    checkbox.checked = ticked.get(name) ?? (publishSeed ? publishSeed.scripts.has(name) : !included.has(name));
    checkbox.addEventListener("change", updatePublish);
    label.append(checkbox, " ", name);
    const output = document.createElement("input");
    output.type = "text";
    output.className = "output-name";
    output.spellcheck = false;
    output.value = outputs.get(name) ?? publishSeed?.outputs[name] ?? "";
    localize(output, (shown) => {
      shown.setAttribute("aria-label", text("publish-output", { script: name }));
      shown.placeholder = text("publish-output", { script: name });
    });
    output.addEventListener("input", updatePublish);
    // Base, extra or on its own; an extra names the extras it needs.
    const seeded = publishSeed?.addons;
    const seededRole = seeded?.base === name ? "base"
      : seeded?.extras.some((extra) => extra.script === name) ? "extra" : "own";
    const roleChoice = document.createElement("select");
    roleChoice.className = "script-role";
    for (const value of ["own", "base", "extra"]) {
      roleChoice.add(localize(new Option("", value), (option) => {
        option.text = text(`role-${value}`);
      }));
    }
    roleChoice.value = roles.get(name) ?? seededRole;
    localize(roleChoice, (shown) => shown.setAttribute("aria-label", text("publish-role", { script: name })));
    const requires = document.createElement("input");
    requires.type = "text";
    requires.className = "requires";
    requires.spellcheck = false;
    requires.value = requirements.get(name) ??
      (seeded?.extras.find((extra) => extra.script === name)?.requires.join(", ") ?? "");
    localize(requires, (shown) => {
      shown.setAttribute("aria-label", text("publish-requires", { script: name }));
      shown.placeholder = text("publish-requires", { script: name });
    });
    const showRequires = () => {
      requires.hidden = roleChoice.value !== "extra";
    };
    showRequires();
    roleChoice.addEventListener("change", () => {
      showRequires();
      updatePublish();
    });
    requires.addEventListener("input", updatePublish);
    row.append(label, output, roleChoice, requires);
    list.append(row);
  }
  publishSeed = null;
  list.hidden = list.querySelector(".publish-script") === null;
  await updatePublish();
}

async function makePage() {
  const result = $("publish-result");
  if (unconfirmedOriginals().length > 0) return;
  const template = await singleFileTemplate();
  if (template === null) {
    showWords(result, [["single-file-missing"]]);
    return;
  }
  const stored = {};
  for (const [name, bytes] of publishedSet()) stored[name] = base64(bytes);
  // "<" escaped keeps the data from ending its element.
  const data = JSON.stringify(stored).replace(/</g, "\\u003c");
  const html = template.replace(/(<script type="application\/json" id="kresp-published">)[^<]*(<\/script>)/,
    (_, open, close) => open + data + close);
  // A page the browser opens from disk needs its extension.
  const given = $("publish-name").value.trim();
  const name = /\.html?$/i.test(given) ? given : `${given}.html`;
  const link = document.createElement("a");
  link.className = "download";
  setDownload(link, name, new Blob([html], { type: "text/html" }));
  result.removeAttribute("data-localized");
  result.hidden = false;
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
  showImageError(null);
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
for (const id of ["make-script-name", "make-ips-name", "make-bps-name"]) {
  $(id).addEventListener("input", () => {
    $(id).dataset.edited = "true";
    updateMakeButton();
  });
}
// One patch file at most: the maker takes IPS or BPS.
for (const [kind, other] of [["ips", "bps"], ["bps", "ips"]]) {
  $(`make-${kind}`).addEventListener("change", () => {
    if ($(`make-${kind}`).checked) $(`make-${other}`).checked = false;
    updateMakeButton();
  });
}
$("make-button").addEventListener("click", makeScript);
onFiles($("publish-input"), choosePublishFiles);
$("publish-name").addEventListener("input", updatePublish);
$("publish-button").addEventListener("click", makePage);

startLanguage($("language-select"));
await globalThis.kresp.ready;
await loadManifest();
document.body.dataset.ready = "true";
