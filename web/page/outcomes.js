// A run's outcome in words a user understands, in Japanese and English,
// from the outcome the patcher gives as data (kresp.run's result.outcome):
// its exit status, its message id and the values it showed. Nothing here
// reads the patcher's printed text, so a reworded message changes no outcome.

// Exit statuses of kresp.
const written = 0;
const writtenResultDiffers = 3;

// The patcher's texts as kresp.messages() gives them, by message id, each
// without its final line feed.
export function messageTexts(messages) {
  const line = (text) => text.replace(/\n$/, "");
  return new Map(messages.map(({ id, ja, en }) => [id, { ja: line(ja), en: line(en) }]));
}

// The console's text without the final wait for Enter, which means nothing
// in a page.
export function shownText(text, texts) {
  const pressEnter = texts.get("kPressEnter");
  const ending = pressEnter ? `${pressEnter.ja}\n` : null;
  return ending && text.endsWith(ending) ? text.slice(0, -ending.length) : text;
}

// Why the run asks whether to go on, with both check values.
export function questionWords(outcome) {
  const values = outcome?.checkValues;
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

// Why a file could not be used, by the reason's kind.
const reasonWords = {
  noSuchFile: { ja: "そのファイルかフォルダがありません", en: "no such file or folder" },
  permissionDenied: { ja: "アクセスが許可されていません", en: "permission denied" },
  isFolder: { ja: "ファイルではなくフォルダです", en: "it is a folder, not a file" },
  empty: { ja: "ファイルが空です", en: "the file is empty" },
  other: { ja: "システムのエラー", en: "system error" },
};

// Where and why a failure happened, from the outcome's values.
function failureDetails(outcome) {
  const ja = [];
  const en = [];
  if (outcome.file) {
    const reason = outcome.reason && reasonWords[outcome.reason.kind];
    const code = outcome.reason?.kind === "other" ? ` ${outcome.reason.code}` : "";
    ja.push(`ファイル：${outcome.file.name}${reason ? `（${reason.ja}${code}）` : ""}。`);
    en.push(`File: ${outcome.file.name}${reason ? ` (${reason.en}${code})` : ""}.`);
  }
  if (outcome.script) {
    ja.push(`場所：${outcome.script.name} の ${outcome.script.line} 行目。`);
    en.push(`Stopped at ${outcome.script.name}, line ${outcome.script.line}.`);
  }
  if (outcome.ipsRecord) {
    ja.push(`IPS パッチの ${outcome.ipsRecord.number} 番目のレコード（先頭から ${outcome.ipsRecord.offset} バイトの位置）。`);
    en.push(`IPS record ${outcome.ipsRecord.number} (at offset ${outcome.ipsRecord.offset} in the patch).`);
  }
  if (outcome.slipLikely) {
    ja.push("スクリプトの書き間違いかもしれません（kresp-make --check で確かめられます）。");
    en.push("This may be a slip in the script (kresp-make --check looks for slips).");
  }
  return { ja: ja.join(""), en: en.join(" ") };
}

// The outcome of a finished run of kresp that was to write output:
// { state, ja, en }, state one of ok, differs, cancelled, failed. texts is
// messageTexts' map.
export function runOutcome(result, output, texts) {
  const wrote = result.files?.[output] !== undefined;
  const outcome = result.outcome ?? { status: result.status, message: null };
  if (result.status === written && wrote) {
    return { state: "ok", ja: `${output} を出力しました。`, en: `${output} was written.` };
  }
  if (result.status === writtenResultDiffers && wrote) {
    const values = outcome.checkValues;
    const both = values ? `（意図されるハッシュもどき ${values.expected}、結果は ${values.actual}）` : "";
    const bothEn = values ? ` (its author expects ${values.expected}, the result has ${values.actual})` : "";
    return {
      state: "differs",
      ja: `${output} を出力しましたが、結果の確認値がパッチ製作者の値と異なります${both}。正しくないファイルかもしれません。`,
      en: `${output} was written, but the result check differs from the patch author's${bothEn}; ` +
        "the file may not be right.",
    };
  }
  if (outcome.message === "kStoppedByUser") {
    return { state: "cancelled", ja: "中止しました。何も出力していません。", en: "Cancelled; nothing was written." };
  }
  const text = outcome.message && texts.get(outcome.message);
  if (!text) {
    return {
      state: "failed",
      ja: `失敗しました。何も出力していません。終了コード ${result.status}`,
      en: `Failed; nothing was written. Exit status ${result.status}.`,
    };
  }
  const details = failureDetails(outcome);
  return {
    state: "failed",
    ja: `失敗しました。何も出力していません。理由：${text.ja}。${details.ja}`,
    en: `Failed; nothing was written. ${text.en}.${details.en ? ` ${details.en}` : ""}`,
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
