// A run's outcome in words a user understands, in Japanese and English,
// read from its exit status and the patcher's own text. The texts matched
// here are the patcher's messages (patcher/messages.txt) as it prints them.

const pressEnter = "Enterキーを押してください。\n";
const errorOccurred = "エラーが発生\n";
const stoppedByUser = "ユーザーにより処理が中断されました";

// Exit statuses of kresp.
const written = 0;
const writtenResultDiffers = 3;

// The patcher's texts as kresp.messages() gives them: the English of each
// Japanese one, as the page finds a reason in a run's text (one line).
export function englishOfTexts(pairs) {
  const line = (text) => text.replace(/\n$/, "");
  return new Map(pairs.map(([ja, en]) => [line(ja), line(en)]));
}

// The console's text without the final wait for Enter, which means nothing
// in a page.
export function shownText(text) {
  return text.endsWith(pressEnter) ? text.slice(0, -pressEnter.length) : text;
}

// The check values of each comparison whose verdict begins with the given
// text: [{ expected, actual }], in order.
function comparisons(text, verdict) {
  const pattern = new RegExp(
    `意図されるハッシュもどき：\\n([0-9A-F]{6})\\nパッチ対象のハッシュもどき：\\n([0-9A-F]{6})\\n${verdict}`, "g");
  return [...text.matchAll(pattern)].map(([, expected, actual]) => ({ expected, actual }));
}

// Why the run asks whether to go on, with both check values.
export function questionWords(text) {
  const values = comparisons(text, "対象ファイルがパッチ製作者の意図と異なるようです。").at(-1);
  if (!values) {
    return { ja: "パッチが続けるかどうかを聞いています。", en: "The patch asks whether to go on." };
  }
  const { expected, actual } = values;
  return {
    ja: `このファイルは、パッチ製作者が意図したファイルと異なるようです（意図されるハッシュもどき ${expected}、` +
      `このファイルは ${actual}）。続けますか？`,
    en: `This image seems not to be the one the patch was made for (its author expects check value ${expected}, ` +
      `this image has ${actual}). Go on?`,
  };
}

function failureReason(text) {
  const at = text.lastIndexOf(errorOccurred);
  if (at < 0) return null;
  const start = at + errorOccurred.length;
  const end = text.indexOf("\n", start);
  return text.slice(start, end < 0 ? text.length : end);
}

// The outcome of a finished run of kresp that was to write output:
// { state, ja, en }, state one of ok, differs, cancelled, failed. englishOf
// is englishOfTexts' map.
export function runOutcome(result, text, output, englishOf) {
  const wrote = result.files?.[output] !== undefined;
  if (result.status === written && wrote) {
    return { state: "ok", ja: `${output} を出力しました。`, en: `${output} was written.` };
  }
  if (result.status === writtenResultDiffers && wrote) {
    // Both verdicts of \hash_res hold this text; the one that differs counts.
    const values = comparisons(text, "(?:今のところ)?パッチは正しく行なわれて")
      .filter(({ expected, actual }) => expected !== actual).at(-1);
    const both = values ? `（意図されるハッシュもどき ${values.expected}、結果は ${values.actual}）` : "";
    const bothEn = values ? ` (its author expects ${values.expected}, the result has ${values.actual})` : "";
    return {
      state: "differs",
      ja: `${output} を出力しましたが、結果の確認値がパッチ製作者の値と異なります${both}。正しくないファイルかもしれません。`,
      en: `${output} was written, but the result check differs from the patch author's${bothEn}; ` +
        "the file may not be right.",
    };
  }
  const reason = failureReason(text);
  if (reason === stoppedByUser) {
    return { state: "cancelled", ja: "中止しました。何も出力していません。", en: "Cancelled; nothing was written." };
  }
  const english = englishOf.has(reason) ? `${englishOf.get(reason)}.`
    : "The patcher stopped with an error (its text is above).";
  return {
    state: "failed",
    ja: `失敗しました。何も出力していません。理由：${reason ?? `終了コード ${result.status}`}`,
    en: `Failed; nothing was written. ${reason === null ? `Exit status ${result.status}.` : english}`,
  };
}

// The badge of each state.
export const badges = {
  running: { ja: "実行中", en: "Running" },
  waiting: { ja: "確認待ち", en: "Waiting for your answer" },
  ok: { ja: "成功", en: "Success" },
  differs: { ja: "出力済み・結果の確認値が異なる", en: "Written, but the result check differs" },
  cancelled: { ja: "中止", en: "Cancelled" },
  failed: { ja: "失敗", en: "Failure" },
};
