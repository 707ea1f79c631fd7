// The page: the user brings an image, the scripts come from the folder the
// page is published in (kresp-web.json) or from the user, and each script
// runs through kresp.run on its own, as the launcher runs one patcher each.
// Its second panel makes a script from two images through kresp.make.
import { crc32, md5, sha1 } from "./digests.js";
import { extractZipEntry, listZip } from "./zip.js";

const $ = (id) => document.getElementById(id);
const shiftJis = new TextDecoder("shift_jis");
const encoder = new TextEncoder();

// Every file the scripts may name, by its path in the run's directory.
const publishedFiles = new Map();
const addedFiles = new Map();
// The top-level scripts offered, in order: { name, checkbox }.
const scripts = [];
let image = null; // { name, bytes }
let zipBytes = null;

// ---- The image ----

function showImageError(text) {
  $("image-error").textContent = text;
  $("image-error").hidden = !text;
}

function baseName(path) {
  return path.slice(path.lastIndexOf("/") + 1);
}

function isZip(name, bytes) {
  return /\.zip$/i.test(name) ||
    (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04);
}

async function chooseImage(file) {
  showImageError("");
  $("zip-choice").hidden = true;
  zipBytes = null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!isZip(file.name, bytes)) {
    await setImage(file.name, bytes);
    return;
  }
  let entries;
  try {
    entries = listZip(bytes);
  } catch {
    showImageError("ZIPファイルを読めません。 / The zip file cannot be read.");
    return;
  }
  const images = entries.filter((e) => /\.nes$/i.test(e.name));
  const candidates = images.length > 0 ? images : entries;
  if (candidates.length === 0) {
    showImageError("ZIPの中にファイルがありません。 / The zip holds no file.");
    return;
  }
  zipBytes = bytes;
  if (candidates.length === 1) {
    await takeFromZip(candidates[0]);
    return;
  }
  const select = $("zip-entry");
  select.replaceChildren(new Option("選んでください / Choose one", ""));
  for (const entry of candidates) select.add(new Option(entry.name, entry.name));
  select.entries = candidates;
  $("zip-choice").hidden = false;
  clearImage();
  select.focus();
}

async function takeFromZip(entry) {
  try {
    await setImage(baseName(entry.name), await extractZipEntry(zipBytes, entry));
  } catch {
    showImageError("ZIPの中のファイルを取り出せません。 / The file cannot be taken from the zip.");
  }
}

function clearImage() {
  image = null;
  $("image-info").hidden = true;
  updatePatchButton();
}

async function setImage(name, bytes) {
  image = { name, bytes };
  $("info-name").textContent = name;
  $("info-size").textContent = `${bytes.length.toLocaleString("ja-JP")} バイト / bytes`;
  $("info-crc32").textContent = crc32(bytes);
  $("info-md5").textContent = md5(bytes);
  $("info-sha1").textContent = (await sha1(bytes)) ?? "—";
  $("info-check").textContent = await globalThis.kresp.checkValue(bytes);
  $("image-info").hidden = false;
  updatePatchButton();
}

// ---- The scripts ----

// The paths that \include lines of the given scripts name, as the patcher
// sees them: lowered.
function includedNames(files) {
  const names = new Set();
  for (const [name, bytes] of files) {
    if (!/\.kresp$/i.test(name)) continue;
    const text = new TextDecoder("latin1").decode(bytes);
    for (const match of text.matchAll(/^\\include[ \t]+([^ \t\r\n]+)/gim)) {
      names.add(match[1].toLowerCase());
    }
  }
  return names;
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

async function loadManifest() {
  const status = $("scripts-status");
  let manifest;
  try {
    const response = await fetch("kresp-web.json");
    if (!response.ok) throw new Error(String(response.status));
    manifest = await response.json();
  } catch {
    status.textContent = "このページと一緒に公開されたパッチはありません。下から追加してください。 / " +
      "No scripts are published with this page; add them below.";
    return;
  }
  try {
    const names = [...(manifest.scripts ?? []), ...(manifest.files ?? [])];
    await Promise.all(names.map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(name);
      publishedFiles.set(name, new Uint8Array(await response.arrayBuffer()));
    }));
  } catch (error) {
    status.textContent = `公開されたファイルを読めません：${error.message} / A published file cannot be loaded.`;
    status.classList.add("error");
    return;
  }
  for (const name of manifest.scripts ?? []) offerScript(name, true);
  status.textContent = "このページと一緒に公開されたパッチ： / Scripts published with this page:";
  updatePatchButton();
}

async function addScriptFiles(fileList) {
  for (const file of fileList) {
    // A folder's files come with paths under the folder's own name.
    const path = file.webkitRelativePath ? file.webkitRelativePath.replace(/^[^/]*\//, "") : file.name;
    addedFiles.set(path, new Uint8Array(await file.arrayBuffer()));
  }
  const included = includedNames(addedFiles);
  for (const name of addedFiles.keys()) {
    if (/\.kresp$/i.test(name)) offerScript(name, !included.has(name.toLowerCase()));
  }
  updatePatchButton();
}

// ---- Patching ----

function updatePatchButton() {
  $("patch-button").disabled = !image || !scripts.some((s) => s.checkbox.checked);
}

// The launcher's naming: the script's base name with the image's extension.
function outputName(script, imageName) {
  const dot = imageName.lastIndexOf(".");
  const extension = dot > 0 ? imageName.slice(dot) : "";
  return baseName(script).replace(/\.kresp$/i, "") + extension;
}

function setState(article, state, badge) {
  article.className = `result ${state}`;
  article.dataset.state = state;
  article.querySelector(".badge").textContent = badge;
}

function askQuestion(article) {
  const question = article.querySelector(".question");
  question.hidden = false;
  const yes = question.querySelector(".answer-yes");
  const no = question.querySelector(".answer-no");
  yes.focus();
  return new Promise((answer) => {
    const done = (line) => {
      question.hidden = true;
      yes.onclick = no.onclick = null;
      answer(line);
    };
    yes.onclick = () => done("y\n");
    no.onclick = () => done("n\n");
  });
}

// Runs one script from a fresh state; a question is answered in the page
// and the run replayed from the start with every answer so far, which
// gives exactly the interactive run, since runs are deterministic.
async function runScript(script, files, article) {
  const output = outputName(script, image.name);
  const args = [image.name, script, output];
  let answers = "";
  for (;;) {
    setState(article, "running", "実行中 / Running");
    const result = await globalThis.kresp.run({ args, files, input: encoder.encode(answers) });
    const consoleText = article.querySelector(".console");
    if (result.unansweredAt !== null) {
      consoleText.textContent = shiftJis.decode(result.stdout.subarray(0, result.unansweredAt));
      setState(article, "waiting", "確認待ち / Waiting for your answer");
      answers += await askQuestion(article);
      continue;
    }
    consoleText.textContent = shiftJis.decode(result.stdout);
    if (result.status === 0 && result.files[output]) {
      setState(article, "ok", "成功 / Success");
      const link = article.querySelector(".download");
      link.href = URL.createObjectURL(new Blob([result.files[output]], { type: "application/octet-stream" }));
      link.download = output;
      link.textContent = `ダウンロード / Download: ${output}`;
      link.hidden = false;
    } else {
      setState(article, "failed", "失敗 / Failure");
    }
    return;
  }
}

async function patch() {
  const results = $("results");
  results.replaceChildren();
  const chosen = scripts.filter((s) => s.checkbox.checked).map((s) => s.name);
  const files = Object.fromEntries([...publishedFiles, ...addedFiles]);
  // As the launcher refuses to patch one of its own outputs; a file of the
  // patch under the same name would be overwritten by the image.
  if (chosen.some((script) => outputName(script, image.name) === image.name)) {
    results.textContent = "選ばれたファイルはパッチの出力ファイルです。処理は行われません。 / " +
      "The chosen image is one of the patch's outputs; nothing is done.";
    return;
  }
  if (image.name in files) {
    results.textContent = "選ばれたファイルはパッチのファイルと同じ名前です。処理は行われません。 / " +
      "The chosen image has the name of one of the patch's files; nothing is done.";
    return;
  }
  files[image.name] = image.bytes;
  const template = $("result-template").content;
  await Promise.all(chosen.map((script) => {
    const article = template.firstElementChild.cloneNode(true);
    article.dataset.script = script;
    article.querySelector(".script-name").textContent = script;
    results.append(article);
    return runScript(script, files, article);
  }));
}

// ---- Making a script ----

// The two images: { name, bytes } each.
const makeImages = { original: null, modified: null };

function withExtension(name, extension) {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + extension;
}

async function chooseMakeImage(which, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  makeImages[which] = { name: file.name, bytes };
  $(`${which}-info`).textContent =
    `${bytes.length.toLocaleString("ja-JP")} バイト / bytes、ハッシュもどき / check value ${await globalThis.kresp.checkValue(bytes)}`;
  // The names follow the modified image until the user writes their own.
  if (which === "modified") {
    if (!$("make-script-name").dataset.edited) $("make-script-name").value = withExtension(file.name, ".kresp");
    if (!$("make-ips-name").dataset.edited) $("make-ips-name").value = withExtension(file.name, ".ips");
  }
  updateMakeButton();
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
  $("make-results").replaceChildren(article);
  setState(article, "running", "実行中 / Running");
  const result = await globalThis.kresp.make({ ...makeImages, options });
  article.querySelector(".console").textContent = shiftJis.decode(result.stdout);
  if (result.status !== 0) {
    setState(article, "failed", "失敗 / Failure");
    return;
  }
  setState(article, "ok", "成功 / Success");
  addDownload(article, script, result.files[script]);
  if (options.ips) addDownload(article, options.ips, result.files[options.ips]);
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
$("image-input").addEventListener("change", (event) => {
  if (event.target.files.length > 0) chooseImage(event.target.files[0]);
});
$("zip-entry").addEventListener("change", (event) => {
  const entry = event.target.entries.find((e) => e.name === event.target.value);
  if (entry) takeFromZip(entry);
  else clearImage();
});
$("scripts-input").addEventListener("change", (event) => addScriptFiles(event.target.files));
$("folder-input").addEventListener("change", (event) => addScriptFiles(event.target.files));
$("patch-button").addEventListener("click", patch);
for (const which of ["original", "modified"]) {
  $(`${which}-input`).addEventListener("change", (event) => {
    if (event.target.files.length > 0) chooseMakeImage(which, event.target.files[0]);
  });
}
for (const id of ["make-script-name", "make-ips-name"]) {
  $(id).addEventListener("input", () => {
    $(id).dataset.edited = "true";
    updateMakeButton();
  });
}
$("make-ips").addEventListener("change", updateMakeButton);
$("make-button").addEventListener("click", makeScript);

await globalThis.kresp.ready;
await loadManifest();
document.body.dataset.ready = "true";
