// A run's outcome in words a player understands, from the outcome the
// patcher gives as data (kresp.run's result.outcome): its exit status, its
// message id and the values it showed. Nothing here reads the patcher's
// printed text, so a reworded message changes no outcome. Words are
// sentences of texts.js, each [id, values], for the page to show in the
// player's language.

// Exit statuses of kresp.
const written = 0;
const writtenResultDiffers = 3;

// The patcher's texts as kresp.messages() gives them, by message id, each
// { ja, en } without its final line feed or the name of the procedure
// that some begin with, which means nothing to a player.
export function messageTexts(messages) {
  const line = (text) => text.replace(/\n$/, "").replace(/^DoKRESP\(\) /, "");
  return new Map(messages.map(({ id, ja, en }) => [id, { ja: line(ja), en: line(en) }]));
}

// The console's text without the final wait for Enter, which means nothing
// in a page. english tells which of the patcher's texts the log is in.
export function shownText(text, texts, english) {
  const pressEnter = texts.get("kPressEnter");
  const ending = pressEnter ? `${english ? pressEnter.en : pressEnter.ja}\n` : null;
  return ending && text.endsWith(ending) ? text.slice(0, -ending.length) : text;
}

// Why the run asks whether to go on, with both check values.
export function questionWords(outcome) {
  const values = outcome?.checkValues;
  return values ? [["question-values", values]] : [["question"]];
}

// Where and why a failure happened, from the outcome's values.
function failureDetails(outcome) {
  const parts = [];
  if (outcome.file) {
    const kind = outcome.reason?.kind;
    parts.push(kind
      ? ["failed-file-reason", { name: outcome.file.name, reason: { textId: `reason-${kind}`, values: outcome.reason } }]
      : ["failed-file", { name: outcome.file.name }]);
  }
  if (outcome.script) parts.push(["failed-at", { script: outcome.script.name, line: outcome.script.line }]);
  if (outcome.ipsRecord) parts.push(["failed-ips-record", outcome.ipsRecord]);
  if (outcome.slipLikely) parts.push(["failed-slip"]);
  return parts;
}

// The outcome of a finished run of kresp that was to write output:
// { state, parts }, state one of ok, differs, cancelled, failed. texts is
// messageTexts' map.
export function runOutcome(result, output, texts) {
  const wrote = result.files?.[output] !== undefined;
  const outcome = result.outcome ?? { status: result.status, message: null };
  if (result.status === written && wrote) return { state: "ok", parts: [["written", { output }]] };
  if (result.status === writtenResultDiffers && wrote) {
    const values = outcome.checkValues;
    return {
      state: "differs",
      parts: [values ? ["written-differs-values", { output, ...values }] : ["written-differs", { output }]],
    };
  }
  if (outcome.message === "kStoppedByUser") return { state: "cancelled", parts: [["cancelled"]] };
  const reason = outcome.message && texts.get(outcome.message);
  if (!reason) return { state: "failed", parts: [["failed-status", { status: result.status }]] };
  return { state: "failed", parts: [["failed-reason", { reason }], ...failureDetails(outcome)] };
}
