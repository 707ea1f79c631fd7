// What kresp.run promises beyond the end-to-end cases: every call starts
// from a fresh directory, a call that fails leaves the next unaffected, and
// a run that wanted an answer says where.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, openPage, serve, siteDirectory } from "./browser.mjs";

let site, browser, page;
before(async () => {
  site = await serve(siteDirectory);
  browser = await launch();
  ({ page } = await openPage(browser, site));
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// Runs the calls in order in the page; each result as names, text and the
// answer offset, or the error's message.
function runInOrder(calls) {
  return page.evaluate(async (calls) => {
    const encoder = new TextEncoder();
    const results = [];
    for (const call of calls) {
      try {
        const result = await globalThis.kresp.run({
          args: call.args,
          files: Object.fromEntries(Object.entries(call.files).map(([name, text]) => [name, encoder.encode(text)])),
          input: encoder.encode(call.input ?? ""),
        });
        results.push({
          names: Object.keys(result.files).sort(),
          stdout: new TextDecoder("shift_jis").decode(result.stdout),
          unansweredAt: result.unansweredAt,
        });
      } catch (error) {
        results.push({ error: String(error) });
      }
    }
    return results;
  }, calls);
}

const patch = { args: ["t.bin", "s.kresp", "o.bin"], files: { "t.bin": "abc", "s.kresp": "\\exor 0 1\n" } };

describe("kresp.run", () => {
  test("a call sees only its own files, never those of the call before", async () => {
    const [first, second] = await runInOrder([
      { ...patch, files: { ...patch.files, "extra.bin": "x" } },
      patch,
    ]);
    assert.deepEqual(first.names, ["extra.bin", "o.bin", "s.kresp", "t.bin"]);
    assert.deepEqual(second.names, ["o.bin", "s.kresp", "t.bin"]);
  });

  test("a call that fails leaves the next one unaffected", async () => {
    // A symbol cannot become an argument: the call fails after its files
    // were made.
    const failing = await page.evaluate(() =>
      globalThis.kresp.run({ args: [Symbol("no")], files: { "left.bin": new Uint8Array(1) } })
        .then(() => "resolved", (error) => error.constructor.name));
    assert.equal(failing, "TypeError");
    const [next] = await runInOrder([patch]);
    assert.deepEqual(next.names, ["o.bin", "s.kresp", "t.bin"]);
    assert.match(next.stdout, /パッチ処理が終了\no.bin\n/);
  });

  test("unansweredAt marks where a question went unanswered, and only then", async () => {
    const asking = { args: patch.args, files: { "t.bin": "x".repeat(20), "s.kresp": "\\hash_pre 1\n" } };
    const [unanswered, answered, usage] = await runInOrder([
      asking,
      { ...asking, input: "y\n" },
      { args: [], files: {} },
    ]);
    const question = "続けますか？(Y/N)\n";
    const shown = unanswered.stdout.slice(0, unanswered.stdout.indexOf(question) + question.length);
    assert.equal(unanswered.unansweredAt, shiftJisLength(shown));
    assert.ok(unanswered.stdout.startsWith(shown + "エラーが発生\n"));
    assert.equal(answered.unansweredAt, null);
    assert.equal(usage.unansweredAt, null, "the final wait is no question");
  });
});

// Shift_JIS length of a text of ASCII and two-byte characters.
function shiftJisLength(text) {
  return [...text].reduce((n, c) => n + (c.charCodeAt(0) < 0x80 ? 1 : 2), 0);
}
