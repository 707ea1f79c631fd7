// Every end-to-end case of the project, replayed through kresp.run in the
// browser: standard output, exit status and files, byte for byte. The cases
// come from `e2e_runner --export-json` (tools/test-web.sh writes them).
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launch, openPage, serve, siteDirectory } from "./browser.mjs";

const casesFile = process.env.KRESP_CASES_JSON;
assert.ok(casesFile, "KRESP_CASES_JSON names the exported cases");
const cases = JSON.parse(readFileSync(casesFile, "utf8"));

let site, browser, page, foreign;
before(async () => {
  site = await serve(siteDirectory);
  browser = await launch();
  ({ page, foreign } = await openPage(browser, site));
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// The names a case leaves in its directory: what it made, what it expects.
function expectedNames(c) {
  return [...new Set([...c.files, ...c.expectedFiles].map((f) => f.name))].sort();
}

// Only the inputs go into the page and only digests of large files come
// back: some cases hold megabytes, which are slow to pass as text.
const kShownBytes = 4096;

function replay(c) {
  const inputs = { program: c.program, args: c.args, directories: c.directories, files: c.files, stdin: c.stdin };
  return page.evaluate(async ({ c, kShownBytes }) => {
    const fromHex = (hex) => {
      const bytes = new Uint8Array(hex.length / 2);
      for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
      return bytes;
    };
    const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    const describe = async (bytes) => ({
      size: bytes.length,
      sha256: toHex(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))),
      hex: bytes.length <= kShownBytes ? toHex(bytes) : undefined,
    });
    const result = await globalThis.kresp[c.program === "kresp-make" ? "runMake" : "run"]({
      args: c.args,
      directories: c.directories,
      files: Object.fromEntries(c.files.map((f) => [f.name, fromHex(f.hex)])),
      input: fromHex(c.stdin),
    });
    const files = {};
    for (const [name, bytes] of Object.entries(result.files)) files[name] = await describe(bytes);
    return { stdout: toHex(result.stdout), stderr: toHex(result.stderr), status: result.status, files };
  }, { c: inputs, kShownBytes });
}

function described(hex) {
  const bytes = Buffer.from(hex, "hex");
  return {
    size: bytes.length,
    sha256: createHash("sha256").update(bytes).digest("hex"),
    hex: bytes.length <= kShownBytes ? hex : undefined,
  };
}

function checkCase(c, result) {
  const sjis = new TextDecoder("shift_jis");
  const text = (hex) => sjis.decode(Buffer.from(hex, "hex"));
  // The patcher's standard error holds only the details of a refusal, which
  // the page keeps apart as well. The page shows the maker's results and
  // diagnostics in one stream; a case with both is not replayed, so the one
  // it has is what the page shows, and its details follow.
  const [stdout, stderr] = c.program === "kresp"
    ? [result.stdout, result.stderr]
    : [result.stdout + result.stderr, ""];
  const [expectedStdout, expectedStderr] = c.program === "kresp" ? [c.stdout, c.stderr] : [c.stdout + c.stderr, ""];
  assert.equal(text(stdout), text(expectedStdout), "standard output as text");
  assert.equal(stdout, expectedStdout, "standard output bytes");
  assert.equal(text(stderr), text(expectedStderr), "standard error as text");
  assert.equal(stderr, expectedStderr, "standard error bytes");
  assert.equal(result.status, c.status, "exit status");
  assert.deepEqual(Object.keys(result.files).sort(), expectedNames(c), "files left");
  for (const f of c.expectedFiles) {
    assert.deepEqual(result.files[f.name], described(f.hex), `${f.name} content`);
  }
  for (const f of c.files) {
    if (!c.expectedFiles.some((e) => e.name === f.name)) {
      assert.deepEqual(result.files[f.name], described(f.hex), `${f.name} unchanged`);
    }
  }
}

describe("end-to-end cases through kresp.run", () => {
  test("cases that need POSIX carry the tag posix", () => {
    const mistagged = cases.filter((c) => c.posixFeatures.length > 0 && !c.tags.includes("posix"));
    assert.deepEqual(mistagged.map((c) => c.name), []);
  });

  for (const c of cases) {
    const skip = c.notInBrowser.length > 0 && "not in a browser: " + c.notInBrowser.join(", ");
    test(c.name, { skip }, async () => checkCase(c, await replay(c)));
  }

  test("no request left the server", () => assert.deepEqual(foreign, []));
});
