// The page's language: chosen from the browser's (navigator.languages), or
// by the player with the switch, and kept for the next visit. Every text
// comes from texts.js by id; what the page shows later (results, lists)
// registers how to word itself again when the language changes.
import { languageNames, texts } from "./texts.js";

const storageKey = "kresp-language";
const names = { ...languageNames };
const rows = Object.fromEntries(Object.entries(texts).map(([id, row]) => [id, { ...row }]));
let current = "en";

// Another language for the page, such as a translation's target language:
// its name in itself and texts by id; ids it leaves out show in English.
export function addLanguage(code, name, entries) {
  names[code] = name;
  for (const [id, text] of Object.entries(entries)) {
    if (Object.hasOwn(rows, id) && typeof text === "string") rows[id][code] = text;
  }
}

export const languages = () => Object.entries(names).map(([code, name]) => ({ code, name }));
export const language = () => current;

// The first of the preferred languages (BCP 47 tags, best first) that the
// page has, by the whole tag or its language alone; English otherwise.
export function chooseLanguage(preferred) {
  for (const tag of preferred) {
    const lower = String(tag).toLowerCase();
    if (Object.hasOwn(names, lower)) return lower;
    const primary = lower.split("-")[0];
    if (Object.hasOwn(names, primary)) return primary;
  }
  return "en";
}

// A value in the current language: { textId, values } is a text of the
// table, a { ja, en, ... } object (the patcher's own texts) picks its
// language, anything else shows as it is.
function valueText(value) {
  if (value !== null && typeof value === "object") {
    return value.textId ? text(value.textId, value.values) : value[current] ?? value.en;
  }
  return String(value);
}

export function text(id, values = {}) {
  const row = rows[id];
  if (!row) throw new Error(`no text "${id}"`);
  return (row[current] ?? row.en).replace(/\{(\w+)\}/g, (whole, key) =>
    (Object.hasOwn(values, key) ? valueText(values[key]) : whole));
}

// Sentences, each [id, values], as one text.
export function sentences(parts) {
  return parts.map(([id, values]) => text(id, values)).join(text("sentence-gap"));
}

export const number = (value) => value.toLocaleString(current);

// Words an element again whenever the language changes, and now.
export function localize(element, render) {
  element.localized = render;
  element.dataset.localized = "";
  render(element);
  return element;
}

// The static texts: data-text for the content, data-text-label for an
// aria-label.
function applyTexts() {
  document.documentElement.lang = current;
  document.title = text("page-title");
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = text(element.dataset.text);
  for (const element of document.querySelectorAll("[data-text-label]")) {
    element.setAttribute("aria-label", text(element.dataset.textLabel));
  }
  for (const template of document.querySelectorAll("template")) {
    for (const element of template.content.querySelectorAll("[data-text]")) element.textContent = text(element.dataset.text);
    for (const element of template.content.querySelectorAll("[data-text-label]")) {
      element.setAttribute("aria-label", text(element.dataset.textLabel));
    }
  }
  for (const element of document.querySelectorAll("[data-localized]")) element.localized(element);
}

export function setLanguage(code, remember = false) {
  current = Object.hasOwn(names, code) ? code : "en";
  if (remember) {
    try {
      localStorage.setItem(storageKey, current);
    } catch {
      // A page opened from disk may have no storage; the choice then lasts this visit.
    }
  }
  applyTexts();
}

let languageSelect = null;

// The switch: one option per language, each named in itself, and the
// language the player chose before, or else the browser's.
function offerLanguages() {
  let stored = null;
  try {
    stored = localStorage.getItem(storageKey);
  } catch {
    stored = null;
  }
  const preferred = navigator.languages?.length ? navigator.languages : [navigator.language ?? "en"];
  const chosen = stored && Object.hasOwn(names, stored) ? stored : chooseLanguage(preferred);
  languageSelect.replaceChildren(...languages().map(({ code, name }) => {
    const option = new Option(name, code);
    option.lang = code;
    return option;
  }));
  languageSelect.value = chosen;
  setLanguage(chosen);
}

export function startLanguage(select) {
  languageSelect = select;
  select.addEventListener("change", () => setLanguage(select.value, true));
  offerLanguages();
}

// Languages a published page brings, offered beside the page's own.
export function addLanguages(added) {
  for (const [code, { name, texts: entries }] of Object.entries(added)) addLanguage(code, name, entries);
  if (languageSelect && Object.keys(added).length > 0) offerLanguages();
}
