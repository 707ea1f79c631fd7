// The patcher's log as a player reads it. The patcher writes its own texts
// in Shift_JIS and every file name as it was given: a name the page passed
// (the image, the output) in UTF-8, a name from a script's line in
// Shift_JIS. Decoding it all as Shift_JIS garbles the page's Japanese names.
const shiftJis = new TextDecoder("shift_jis");
const encoder = new TextEncoder();

function startsAt(bytes, at, pattern) {
  if (at + pattern.length > bytes.length) return false;
  for (let i = 0; i < pattern.length; ++i) if (bytes[at + i] !== pattern[i]) return false;
  return true;
}

// The log's bytes as text, the given names (those the page passed the
// run) found in it as UTF-8 and the rest read as Shift_JIS; without the
// name of the patcher's procedure that some of its messages begin with.
export function decodeLog(bytes, names) {
  const patterns = [...new Set(names)]
    .filter((name) => /[^\x00-\x7f]/.test(name))
    .map((name) => ({ name, bytes: encoder.encode(name) }))
    .sort((a, b) => b.bytes.length - a.bytes.length);
  let text = "";
  let from = 0;
  for (let at = 0; at < bytes.length && patterns.length > 0; ++at) {
    const found = patterns.find((pattern) => startsAt(bytes, at, pattern.bytes));
    if (!found) continue;
    text += shiftJis.decode(bytes.subarray(from, at)) + found.name;
    at += found.bytes.length - 1;
    from = at + 1;
  }
  text += shiftJis.decode(bytes.subarray(from));
  return text.replaceAll("DoKRESP() ", "");
}
