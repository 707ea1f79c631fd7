// The page as a user drives it in Chromium: the image chosen, from a file
// or a zip, its digests, the published and the user's scripts, the checksum
// question answered both ways, a refused run and the downloads; and the
// second panel, which makes a script from two images.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createHash } from "node:crypto";
import { crc32, deflateRawSync } from "node:zlib";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { launch, openPage, repository, serve, siteDirectory } from "./browser.mjs";
import { bps, ips, ups } from "./patches.mjs";

const demoImage = await readFile(join(repository, "demo/demo.nes"));

// What the native kresp writes for demo/demo.nes with the published scripts.
const expectedOutputs = {
  "velmo_MMC3.nes":
    "4e45531a02014000000000000000000048454c4c4f2c20636172747269646765212054686973206973204d4d43332e00",
  "velmo_MMC5.nes":
    "4e45531a02015000000000000000000048454c4c4f2c20636172747269646765212054686973206973204d4d43352e00",
};

let site, browser, work;
let page, context, foreign;
before(async () => {
  site = await serve(siteDirectory);
  browser = await launch();
  work = await mkdtemp(join(tmpdir(), "kresp-page-"));
  await mkdir(join(repository, "build/web-tests"), { recursive: true });
});
after(async () => {
  await browser?.close();
  await site?.close();
  if (work) await rm(work, { recursive: true, force: true });
});
afterEach(() => assert.deepEqual(foreign, [], "requests that left the local server"));
beforeEach(async () => {
  await context?.close();
  ({ page, context, foreign } = await openPage(browser, site));
  await page.setViewportSize({ width: 1000, height: 1200 });
  await page.waitForSelector("body[data-ready=true]");
});

async function writeWorkFile(name, bytes) {
  const path = join(work, name);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, bytes);
  return path;
}

// A zip archive of the given files, each deflated, or marked with another
// compression method (its data then left as it is).
function makeZip(files, method = 8) {
  const locals = [];
  const directory = [];
  let offset = 0;
  for (const [name, data] of Object.entries(files)) {
    const nameBytes = Buffer.from(name);
    const packed = method === 8 ? deflateRawSync(data) : data;
    const checksum = crc32(data);
    // Both headers hold the same fields from the method on, the central one
    // two bytes further in.
    const header = (signature, length, methodAt) => {
      const bytes = Buffer.alloc(length);
      bytes.writeUInt32LE(signature, 0);
      bytes.writeUInt16LE(20, methodAt - 4);
      bytes.writeUInt16LE(method, methodAt);
      bytes.writeUInt32LE(checksum, methodAt + 6);
      bytes.writeUInt32LE(packed.length, methodAt + 10);
      bytes.writeUInt32LE(data.length, methodAt + 14);
      bytes.writeUInt16LE(nameBytes.length, methodAt + 18);
      return bytes;
    };
    const local = header(0x04034b50, 30, 8);
    const central = header(0x02014b50, 46, 10);
    central.writeUInt16LE(20, 4);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    directory.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directoryBytes = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Object.keys(files).length, 8);
  end.writeUInt16LE(Object.keys(files).length, 10);
  end.writeUInt32LE(directoryBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directoryBytes, end]);
}

async function chooseImage(path) {
  await page.setInputFiles("#image-input", path);
  await page.waitForSelector("#image-info:not([hidden])");
  await page.waitForFunction(() => document.getElementById("info-check").textContent !== "");
}

async function shownDigests() {
  return page.evaluate(() => Object.fromEntries(
    ["name", "size", "crc32", "md5", "sha1", "check", "headerless-crc32", "headerless-sha1"].map((key) =>
      [key, document.getElementById(`info-${key}`).textContent])));
}

const result = (script) => page.locator(`article.result[data-script="${script}"]`);

async function waitForState(script, state) {
  await page.waitForSelector(`article.result[data-script="${script}"][data-state="${state}"]`);
}

async function consoleText(script) {
  return result(script).locator(".console").textContent();
}

async function download(script) {
  const [file] = await Promise.all([page.waitForEvent("download"), result(script).locator(".download").click()]);
  return { name: file.suggestedFilename(), hex: (await readFile(await file.path())).toString("hex") };
}

async function setScriptChecked(name, checked) {
  await page.locator(`#script-list input[value="${name}"]`).setChecked(checked);
}

describe("digests", () => {
  test("the demo image's name, size, CRC32, MD5, SHA-1 and check value, and without its iNES header", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    assert.deepEqual(await shownDigests(), {
      name: "demo.nes",
      size: "48 バイト",
      crc32: "9EF79A1B",
      md5: "1E16D142B5F287CF134DA1D0A895A8F2",
      sha1: "97797BA9D7324B9EFB4AE3BE76B0CEBC7EA26A3F",
      check: "A1285D",
      "headerless-crc32": "A201557A",
      "headerless-sha1": "A9DDE8AC68B8C897E246AE5DB02F55C66D68323B",
    });
    assert.equal(await page.isVisible("#info-headerless-sha1"), true);
  });

  test("an image without an iNES header shows no headerless values", async () => {
    await chooseImage(await writeWorkFile("plain.bin", Buffer.from("plain bytes, no header at all")));
    assert.equal(await page.isHidden("#info-headerless-crc32"), true);
    assert.equal(await page.isHidden("#info-headerless-sha1"), true);
  });

  // Known values, around the padding limits and over many blocks.
  const vectors = [
    ["empty", "", "00000000", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"],
    ["abc", "abc", "352441C2", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D"],
    ["a sentence", "The quick brown fox jumps over the lazy dog", "414FA339",
      "9E107D9D372BB6826BD81D3542A419D6", "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"],
    ["55 bytes", "a".repeat(55), "AADFE34E", "EF1772B6DFF9A122358552954AD0DF65",
      "C1C8BBDC22796E28C0E15163D20899B65621D65A"],
    ["56 bytes", "a".repeat(56), "79790D37", "3B0C8AC703F828B04C6C197006D17218",
      "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"],
    ["64 bytes", "a".repeat(64), "89B46555", "014842D480B571495A4A0363793F7367",
      "0098BA824B5C16427BD7A1122A5A442A25EC644D"],
    ["a million bytes", "a".repeat(1000000), "DC25BFBC", "7707D6AE4E027C70EEA2A935C2296F21",
      "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"],
  ];
  for (const [name, text, crc, md5, sha1] of vectors) {
    test(`kresp.digests: CRC32, MD5 and SHA-1 of ${name}`, async () => {
      const digests = await page.evaluate(async (text) => {
        const { crc32, md5, sha1, headerless } = await globalThis.kresp.digests(new TextEncoder().encode(text));
        return [crc32, md5, sha1, headerless];
      }, text);
      assert.deepEqual(digests, [crc, md5, sha1, null]);
    });
  }
});

describe("a 64 MiB image", () => {
  const big = Buffer.alloc(64 << 20);
  for (let i = 0; i < big.length; i += 4096) big.writeUInt32LE((i * 2654435761) >>> 0, i);

  // The page counts its turns (macrotasks) and notes the turn of each
  // change of the image's progress bar.
  async function watchProgress() {
    await page.evaluate(() => {
      globalThis.turns = 0;
      const tick = () => {
        ++globalThis.turns;
        globalThis.ticker = setTimeout(tick);
      };
      tick();
      globalThis.progressSeen = [];
      new MutationObserver((records) => {
        for (const record of records) {
          const bar = record.target;
          globalThis.progressSeen.push({ turn: globalThis.turns, hidden: bar.hidden, value: bar.getAttribute("value") });
        }
      }).observe(document.getElementById("image-progress"), { attributes: true });
    });
  }

  test("its digests come from the worker while the page keeps its turn, and match", async () => {
    await watchProgress();
    await chooseImage(await writeWorkFile("big.nes", big));
    const seen = await page.evaluate(() => {
      clearTimeout(globalThis.ticker);
      return globalThis.progressSeen;
    });
    const shown = seen.find((s) => !s.hidden);
    const done = seen.findLast((s) => s.hidden);
    assert.ok(shown && done && done.turn > shown.turn + 1, `the page had its turn while the bar showed: ${JSON.stringify(seen)}`);
    assert.equal(await page.isHidden("#image-progress"), true);
    const digests = await shownDigests();
    assert.equal(digests.crc32, crc32(big).toString(16).toUpperCase().padStart(8, "0"));
    assert.equal(digests.md5, createHash("md5").update(big).digest("hex").toUpperCase());
    assert.equal(digests.sha1, createHash("sha1").update(big).digest("hex").toUpperCase());
  });

  test("its run and check value leave the page its turn", async () => {
    const [checkTurn, runTurn, output] = await page.evaluate(async () => {
      const image = new Uint8Array(64 << 20).fill(0x5a);
      let turned = false;
      setTimeout(() => { turned = true; });
      await globalThis.kresp.checkValue(image);
      const afterCheck = turned;
      turned = false;
      setTimeout(() => { turned = true; });
      const result = await globalThis.kresp.run({
        args: ["big.nes", "s.kresp", "out.nes"],
        files: { "big.nes": image, "s.kresp": new TextEncoder().encode("\\exor 10 4\n") },
      });
      const out = result.files["out.nes"];
      return [afterCheck, turned, [out.length, out[0x0f], out[0x10], out[0x13], out[0x14]]];
    });
    assert.deepEqual([checkTurn, runTurn], [true, true]);
    assert.deepEqual(output, [64 << 20, 0x5a, 0xa5, 0xa5, 0x5a]);
  });
});

describe("the image inside a zip", () => {
  test("the only .nes is taken", async () => {
    const zip = makeZip({ "readme.txt": Buffer.from("read me"), "game/demo.nes": demoImage });
    await chooseImage(await writeWorkFile("one.zip", zip));
    const shown = await shownDigests();
    assert.equal(shown.name, "demo.nes");
    assert.equal(shown.crc32, "9EF79A1B");
  });

  test("among several .nes the user picks one", async () => {
    const other = Buffer.from(demoImage);
    other[40] ^= 0xff;
    const zip = makeZip({ "a.nes": other, "b.nes": demoImage });
    await page.setInputFiles("#image-input", await writeWorkFile("two.zip", zip));
    await page.waitForSelector("#zip-choice:not([hidden])");
    assert.equal(await page.isHidden("#image-info"), true);
    await page.selectOption("#zip-entry", "b.nes");
    await page.waitForFunction(() => document.getElementById("info-check").textContent !== "");
    const shown = await shownDigests();
    assert.equal(shown.name, "b.nes");
    assert.equal(shown.md5, "1E16D142B5F287CF134DA1D0A895A8F2");
  });
});

describe("choosing the image again, and zips the page cannot use", () => {
  test("the same file picked again after it changed is read again", async () => {
    const path = await writeWorkFile("changing.nes", demoImage);
    await chooseImage(path);
    assert.equal((await shownDigests()).crc32, "9EF79A1B");
    const changed = Buffer.from(demoImage);
    changed[20] ^= 0xff;
    await writeFile(path, changed);
    await page.setInputFiles("#image-input", path);
    await page.waitForFunction(() => document.getElementById("info-crc32").textContent !== "9EF79A1B" &&
      document.getElementById("info-crc32").textContent !== "");
    assert.equal((await shownDigests()).crc32, crc32(changed).toString(16).toUpperCase().padStart(8, "0"));
  });

  test("a zip says why it gives no image: only other files, or a compression the browser cannot unpack", async () => {
    for (const [name, zip, error] of [
      ["readme.zip", makeZip({ "readme.txt": Buffer.from("read me"), "patch.ips": Buffer.from("PATCHEOF") }),
        /^ZIPの中に対象ファイル（\.nes など）がありません。$/],
      ["bzip2.zip", makeZip({ "game.nes": demoImage }, 12),
        /^ZIPの中の game\.nes を取り出せません：圧縮方式 bzip2 には対応していません。deflate か無圧縮の ZIP にしてください。$/],
    ]) {
      await page.setInputFiles("#image-input", await writeWorkFile(name, zip));
      await page.waitForSelector("#image-error:not([hidden])");
      assert.match(await page.textContent("#image-error"), error, name);
      assert.equal(await page.isHidden("#image-info"), true, name);
      assert.equal(await page.isDisabled("#patch-button"), true, name);
    }
  });
});

describe("patching", () => {
  test("the published scripts give both downloads with the native bytes", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.click("#patch-button");
    for (const [output, hex] of Object.entries(expectedOutputs)) {
      const script = output.replace(".nes", ".kresp");
      await waitForState(script, "ok");
      // The console's wait for Enter means nothing in a page.
      assert.match(await consoleText(script), new RegExp(`パッチ処理が終了\n${output}\nが出力されました。\n$`));
      assert.equal(await result(script).locator(".summary").textContent(), `${output} を出力しました。`);
      assert.equal(await result(script).getAttribute("data-image-crc32"), "9EF79A1B");
      assert.match(await result(script).locator(".image-name").textContent(), /^demo\.nes · CRC32 9EF79A1B$/);
      assert.deepEqual(await download(script), { name: output, hex });
    }
    await page.screenshot({ path: join(repository, "build/web-tests/page.png"), fullPage: true });
  });

  test("the question says why, answered Yes goes on, answered No is cancelled with no download", async () => {
    const changed = Buffer.from(demoImage);
    changed[0x20] = 0x3f;
    await chooseImage(await writeWorkFile("changed.nes", changed));
    const actual = await page.textContent("#info-check");
    await page.click("#patch-button");
    for (const script of ["velmo_MMC3.kresp", "velmo_MMC5.kresp"]) {
      await waitForState(script, "waiting");
      assert.match(await consoleText(script), /対象ファイルがパッチ製作者の意図と異なるようです。\n続けますか？\(Y\/N\)\n$/);
      const reason = await result(script).locator(".question .reason").textContent();
      assert.match(reason, new RegExp(`意図されるハッシュもどき A1285D、このファイルは ${actual}）。続けますか？$`));
    }
    await page.screenshot({ path: join(repository, "build/web-tests/question.png"), fullPage: true });
    await result("velmo_MMC3.kresp").locator(".answer-yes").click();
    // Answering one question takes the keyboard to the next one.
    await page.waitForFunction(() => document.activeElement?.closest("article")?.dataset.script === "velmo_MMC5.kresp");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");

    // Patched on the wrong base, the result's check value differs: status 3.
    await waitForState("velmo_MMC3.kresp", "differs");
    assert.equal(await result("velmo_MMC3.kresp").locator(".badge").textContent(), "出力済み・結果の確認値が異なる");
    assert.match(await consoleText("velmo_MMC3.kresp"), /続けますか？\(Y\/N\)\n.*\nパッチ処理が終了\nvelmo_MMC3.nes\n/s);
    const patched = await download("velmo_MMC3.kresp");
    assert.equal(patched.name, "velmo_MMC3.nes");
    assert.equal(patched.hex.slice(0x20 * 2, 0x21 * 2), "3f");

    await waitForState("velmo_MMC5.kresp", "cancelled");
    assert.equal(await result("velmo_MMC5.kresp").locator(".badge").textContent(), "中止");
    assert.equal(await result("velmo_MMC5.kresp").locator(".summary").textContent(), "中止しました。何も出力していません。");
    assert.match(await consoleText("velmo_MMC5.kresp"),
      /エラーが発生\nユーザーにより処理が中断されました\n止まった場所：velmo_MMC5.kresp の 3 行目\n$/);
    assert.equal(await result("velmo_MMC5.kresp").locator(".download").isHidden(), true);
  });

  test("scripts the user adds run beside the published ones; a refused one offers no download", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.setInputFiles("#scripts-input", [
      await writeWorkFile("mine/mine.kresp", "\\include sub.kresp\n\\write_o logo.bin 10 -1\n"),
      await writeWorkFile("mine/sub.kresp", "\\exor 0 4\n"),
      await writeWorkFile("mine/logo.bin", "ABCD"),
      await writeWorkFile("mine/broken.kresp", "\\ips_o missing.ips\n"),
    ]);
    await page.waitForSelector('#script-list input[value="broken.kresp"]');
    assert.equal(await page.isChecked('#script-list input[value="mine.kresp"]'), true);
    assert.equal(await page.isChecked('#script-list input[value="sub.kresp"]'), false, "included, not run");
    await setScriptChecked("velmo_MMC5.kresp", false);
    await page.click("#patch-button");

    await waitForState("mine.kresp", "ok");
    const expected = Buffer.from(demoImage);
    for (let i = 0; i < 4; ++i) expected[i] ^= 0xff;
    expected.write("ABCD", 0x10);
    assert.deepEqual(await download("mine.kresp"), { name: "mine.nes", hex: expected.toString("hex") });

    await waitForState("broken.kresp", "failed");
    assert.match(await consoleText("broken.kresp"),
      /missing.ips\nips_o missing.ips\nエラーが発生\nファイルが開けません\n止まった場所：broken.kresp の 1 行目\n/);
    assert.equal(await result("broken.kresp").locator(".summary").textContent(),
      "失敗しました。何も出力していません。理由：ファイルが開けません。" +
      "ファイル：missing.ips（そのファイルかフォルダがありません）。場所：broken.kresp の 1 行目。" +
      "スクリプトの書き間違いかもしれません（kresp-make --check で確かめられます）。");
    assert.equal(await result("broken.kresp").locator(".download").isHidden(), true);

    await waitForState("velmo_MMC3.kresp", "ok");
    assert.equal(await result("velmo_MMC5.kresp").count(), 0);
  });

  test("patch files the user adds are applied, each output named after the image; a script's IPS file is not", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    const target = Buffer.from(demoImage);
    target.write("zz", 0x10);
    await page.setInputFiles("#scripts-input", [
      await writeWorkFile("patches/fix.bps", bps(demoImage, target)),
      await writeWorkFile("patches/other", ups(demoImage, target)),
      await writeWorkFile("patches/uses.kresp", "\\ips_o data.ips\n"),
      await writeWorkFile("patches/data.ips", ips(0x10, [0x7a, 0x7a])),
    ]);
    await page.waitForSelector('#script-list input[value="uses.kresp"]');
    assert.equal(await page.locator('#script-list input[value="data.ips"]').count(), 0, "named by a script");
    for (const published of ["velmo_MMC3.kresp", "velmo_MMC5.kresp"]) await setScriptChecked(published, false);
    await page.click("#patch-button");
    for (const [patchFile, name] of [["fix.bps", "demo (fix).nes"], ["other", "demo (other).nes"], ["uses.kresp", "uses.nes"]]) {
      await waitForState(patchFile, "ok");
      assert.deepEqual(await download(patchFile), { name, hex: target.toString("hex") });
    }
  });

  test("a folder's files keep their paths below the folder", async () => {
    await writeWorkFile("pack/folder.kresp", "\\include inc/part.kresp\n");
    await writeWorkFile("pack/inc/part.kresp", "\\revbit 10 1\n");
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.setInputFiles("#folder-input", join(work, "pack"));
    await page.waitForSelector('#script-list input[value="folder.kresp"]');
    assert.equal(await page.isChecked('#script-list input[value="inc/part.kresp"]'), false);
    for (const published of ["velmo_MMC3.kresp", "velmo_MMC5.kresp"]) await setScriptChecked(published, false);
    await page.click("#patch-button");
    await waitForState("folder.kresp", "ok");
    const expected = Buffer.from(demoImage);
    expected[0x10] = 0x12; // 'H' (0x48) with its bits reversed
    assert.deepEqual(await download("folder.kresp"), { name: "folder.nes", hex: expected.toString("hex") });
  });

  test("an image named like an output is refused, as the launcher refuses it", async () => {
    await chooseImage(await writeWorkFile("velmo_MMC3.nes", demoImage));
    await page.click("#patch-button");
    await page.waitForFunction(() => document.getElementById("results").textContent !== "");
    assert.match(await page.textContent("#results"), /パッチの出力ファイルです。処理は行われません。/);
    assert.equal(await page.locator("article.result").count(), 0);
  });
});

describe("what the image is, before Patch", () => {
  // A script the page's own maker writes from the demo image and a copy with
  // one byte changed: it names both by size, CRC32 and SHA-1.
  async function madeScript() {
    const made = await page.evaluate(async (original) => {
      const bytes = Uint8Array.from(original);
      const modified = bytes.slice();
      modified[0x20] ^= 0xff;
      const result = await globalThis.kresp.make({ original: { name: "demo.nes", bytes },
        modified: { name: "fixed.nes", bytes: modified } });
      return { script: Array.from(Object.values(result.files)[0]), modified: Array.from(modified) };
    }, Array.from(demoImage));
    return { script: Buffer.from(made.script), modified: Buffer.from(made.modified) };
  }
  const verdict = (script) => page.locator(`#verdict-list li[data-script="${script}"]`);
  const identity = (bytes) => `${bytes.length} バイト、CRC32 ${crc32(bytes).toString(16).toUpperCase().padStart(8, "0")}、` +
    `SHA-1 ${createHash("sha1").update(bytes).digest("hex")}`;

  test("a matching image, an already patched one and one cut short, each with its cause, in either language", async () => {
    const { script, modified } = await madeScript();
    await page.setInputFiles("#scripts-input", await writeWorkFile("fix.kresp", script));
    await page.waitForSelector('#script-list input[value="fix.kresp"]');
    const short = demoImage.subarray(0, 40);
    const cases = [
      [demoImage, "matches", /^fix\.kresp：一致。原因：この対象ファイルはパッチが受け付けるものの一つです。/],
      [modified, "already-patched", /^fix\.kresp：パッチ済み。原因：このファイルにはすでにこのパッチが当たっています。/],
      [short, "cut-short", /^fix\.kresp：途中で切れている。原因：意図されたものより 8 バイト短くなっています/],
    ];
    for (const [bytes, expected, cause] of cases) {
      await chooseImage(await writeWorkFile(`${expected}.nes`, bytes));
      await page.waitForSelector(`#verdict-list li[data-script="fix.kresp"][data-verdict="${expected}"]`);
      assert.match(await verdict("fix.kresp").locator("p").first().textContent(), cause);
      // The published scripts name no identity: their verdict comes from their check value.
      assert.equal(await verdict("velmo_MMC3.kresp").getAttribute("data-verdict"), expected === "matches" ? "matches" : "unknown");
      assert.equal(await page.isDisabled("#patch-button"), false, "the page's own default asks, as the patcher does");
    }
    // Cut short: its own identity beside the one the script expects.
    assert.deepEqual(await verdict("fix.kresp").locator("p.digest").allTextContents(),
      [`このファイル：${identity(short)}`, `意図されたファイル demo.nes：${identity(demoImage)}`]);
    await page.selectOption("#language-select", "en");
    assert.match(await verdict("fix.kresp").locator("p").first().textContent(),
      /^fix\.kresp: Cut short\. Cause: the image is 8 bytes shorter than expected/);
    // An unticked script has no verdict.
    await setScriptChecked("fix.kresp", false);
    await page.waitForFunction(() => !document.querySelector('#verdict-list li[data-script="fix.kresp"]'));
  });
});

describe("the player's language", () => {
  test("is the first of the browser's languages the page has, English otherwise", async () => {
    const chosen = await page.evaluate(async () => {
      const { chooseLanguage } = await import("./language.js");
      return [["ja-JP"], ["JA"], ["en-GB", "ja"], ["fr-CA", "ja", "en"], ["de"], []].map(chooseLanguage);
    });
    assert.deepEqual(chosen, ["ja", "ja", "en", "ja", "en", "en"]);
    for (const [locale, lang, heading] of [["en-US", "en", "1. Image"], ["ja-JP", "ja", "1. 対象ファイル"],
      ["fr-FR", "en", "1. Image"]]) {
      const opened = await openPage(browser, site, "index.html", { locale });
      await opened.page.waitForSelector("body[data-ready=true]");
      assert.deepEqual([await opened.page.getAttribute("html", "lang"), await opened.page.textContent("#image-heading"),
        await opened.page.inputValue("#language-select")], [lang, heading, lang], locale);
      await opened.context.close();
    }
  });

  test("the switch words every text again, the cards' outcomes and logs too, and is kept", async () => {
    await context.close();
    ({ page, context, foreign } = await openPage(browser, site, "index.html", { locale: "en-US" }));
    await page.waitForSelector("body[data-ready=true]");
    await chooseImage(join(repository, "demo/demo.nes"));
    assert.equal(await page.textContent("#info-size"), "48 bytes");
    await page.setInputFiles("#scripts-input", await writeWorkFile("mine/broken.kresp", "\\ips_o missing.ips\n"));
    await page.waitForSelector('#script-list input[value="broken.kresp"]');
    await setScriptChecked("velmo_MMC5.kresp", false);
    await page.click("#patch-button");
    await waitForState("broken.kresp", "failed");
    await waitForState("velmo_MMC3.kresp", "ok");
    const card = async (script) => ({
      badge: await result(script).locator(".badge").textContent(),
      summary: await result(script).locator(".summary").textContent(),
      log: await consoleText(script),
      download: await result(script).locator(".download").textContent(),
    });
    const english = {
      broken: await card("broken.kresp"),
      patched: await card("velmo_MMC3.kresp"),
      patch: await page.textContent("#patch-button"),
    };
    assert.deepEqual(english.broken.badge, "Failure");
    assert.equal(english.broken.summary, "Failed; nothing was written. Cannot open the file. " +
      "File: missing.ips (no such file or folder). Stopped at broken.kresp, line 1. " +
      "This may be a slip in the script (kresp-make --check looks for slips).");
    // The patcher's own English, as a native run prints it with KRESP_LANG=en.
    assert.match(english.broken.log, /^(?!.*[ぁ-ん]).*Stopped at: broken\.kresp, line 1\n/s);
    assert.equal(english.patched.summary, "velmo_MMC3.nes was written.");
    assert.equal(english.patched.download, "Download: velmo_MMC3.nes");
    assert.doesNotMatch(english.patched.log, /Press Enter/, "the final wait means nothing in a page");

    await page.selectOption("#language-select", "ja");
    assert.equal(await page.getAttribute("html", "lang"), "ja");
    assert.equal(await page.textContent("#patch-button"), "パッチを当てる");
    assert.equal(await page.textContent("#info-size"), "48 バイト");
    const japanese = { broken: await card("broken.kresp"), patched: await card("velmo_MMC3.kresp") };
    assert.equal(japanese.broken.badge, "失敗");
    assert.match(japanese.broken.summary, /^失敗しました。何も出力していません。理由：ファイルが開けません。/);
    assert.match(japanese.broken.log, /エラーが発生\nファイルが開けません\n止まった場所：broken.kresp の 1 行目\n/);
    assert.equal(japanese.patched.download, "ダウンロード：velmo_MMC3.nes");
    assert.match(japanese.patched.log, /パッチ処理が終了\nvelmo_MMC3.nes\nが出力されました。\n$/);

    // Kept for the next visit, whatever the browser says.
    await page.reload();
    await page.waitForSelector("body[data-ready=true]");
    assert.equal(await page.textContent("#patch-button"), "パッチを当てる");
  });

  test("a question in English: its reason and the log up to it", async () => {
    await page.selectOption("#language-select", "en");
    const changed = Buffer.from(demoImage);
    changed[0x20] = 0x3f;
    await chooseImage(await writeWorkFile("changed.nes", changed));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "waiting");
    assert.match(await result("velmo_MMC3.kresp").locator(".question .reason").textContent(),
      /^This image seems not to be the one the patch was made for \(its author expects check value A1285D, this image has [0-9A-F]{6}\)\. Go on\?$/);
    assert.match(await consoleText("velmo_MMC3.kresp"), /seems to differ from the one the patch's author meant\.\nContinue\? \(Y\/N\)\n$/);
    assert.equal(await result("velmo_MMC3.kresp").locator(".answer-yes").textContent(), "Yes");
  });

  test("Japanese file names in the log read right, and no internal prefix is shown", async () => {
    await chooseImage(await writeWorkFile("共通.nes", demoImage));
    // \include of a missing 無い.kresp, in Shift_JIS as scripts are.
    await page.setInputFiles("#scripts-input", [
      await writeWorkFile("jp/ロゴ.kresp", "\\exor 0 1\n"),
      await writeWorkFile("jp/欠け.kresp", Buffer.from("\\include \x96\xb3\x82\xa2.kresp\n", "latin1")),
    ]);
    await page.waitForSelector('#script-list input[value="欠け.kresp"]');
    await page.click("#patch-button");
    await waitForState("ロゴ.kresp", "ok");
    await waitForState("欠け.kresp", "failed");
    assert.match(await consoleText("ロゴ.kresp"), /パッチ処理が終了\nロゴ\.nes\nが出力されました。\n$/);
    assert.match(await consoleText("欠け.kresp"), /無い\.kresp/);
    assert.match(await consoleText("欠け.kresp"), /止まった場所：欠け\.kresp の 1 行目/);
    await page.selectOption("#language-select", "en");
    assert.match(await consoleText("ロゴ.kresp"), /ロゴ\.nes/);
    assert.match(await consoleText("欠け.kresp"), /欠け\.kresp, line 1/);

    // An empty image fails with a message that the patcher's Japanese begins with its procedure's name.
    await page.selectOption("#language-select", "ja");
    await chooseImage(await writeWorkFile("空.nes", Buffer.alloc(0)));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "failed");
    const card = `${await consoleText("velmo_MMC3.kresp")}\n${await result("velmo_MMC3.kresp").locator(".summary").textContent()}`;
    assert.match(card, /パッチ対象ファイルが読めません/);
    assert.doesNotMatch(card, /DoKRESP/);
  });
});

describe("every result belongs to the image it came from", () => {
  const changed = Buffer.from(demoImage);
  changed[0x20] = 0x3f;

  test("a new image while a question waits drops every card; Patch then gives the new image's outputs", async () => {
    await chooseImage(await writeWorkFile("other.nes", changed));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "waiting");
    await chooseImage(join(repository, "demo/demo.nes"));
    assert.equal(await page.locator("article.result").count(), 0, "no card of other.nes is left");
    await page.click("#patch-button");
    for (const [output, hex] of Object.entries(expectedOutputs)) {
      const script = output.replace(".nes", ".kresp");
      await waitForState(script, "ok");
      assert.deepEqual(await download(script), { name: output, hex });
    }
    assert.equal(await page.locator("article.result").count(), 2);
  });

  test("a zip with two images after a result drops it until one is picked", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "ok");
    await page.setInputFiles("#image-input", await writeWorkFile("two.zip", makeZip({ "a.nes": changed, "b.nes": demoImage })));
    await page.waitForSelector("#zip-choice:not([hidden])");
    assert.equal(await page.locator("article.result").count(), 0);
    assert.equal(await page.isHidden("#image-info"), true);
    assert.equal(await page.isDisabled("#patch-button"), true);
  });

  test("a broken zip after a good image shows its error alone and leaves nothing to patch", async () => {
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "ok");
    await page.setInputFiles("#image-input", await writeWorkFile("broken.zip", Buffer.from("PK\x03\x04 not a zip")));
    await page.waitForSelector("#image-error:not([hidden])");
    assert.match(await page.textContent("#image-error"), /^ZIPファイルを読めません。$/);
    assert.equal(await page.isHidden("#image-info"), true);
    assert.equal(await page.isDisabled("#patch-button"), true);
    assert.equal(await page.locator("article.result").count(), 0);
  });

  test("an empty image and one that is no .nes are warned about", async () => {
    for (const [name, bytes, warning] of [
      ["empty.nes", Buffer.alloc(0), /^このファイルは空（0バイト）です。$/],
      ["photo.jpg", demoImage, /^このファイルは \.nes ではありません。/],
    ]) {
      await chooseImage(await writeWorkFile(name, bytes));
      assert.match(await page.textContent("#image-warning"), warning);
      assert.equal(await page.isVisible("#image-warning"), true);
    }
    await chooseImage(join(repository, "demo/demo.nes"));
    assert.equal(await page.isHidden("#image-warning"), true);
  });
});

describe("outcomes in words", () => {
  // kresp ends with status 3 when it wrote the output but a \hash_res check
  // differs; the run is wrapped here to give that status with the real output.
  test("written with a result check that differs: amber, offered, with both values", async () => {
    await page.evaluate(() => {
      const run = globalThis.kresp.run;
      globalThis.kresp.run = async (options) => {
        const result = await run(options);
        // The value the script expects now differs from the result's.
        const checkValues = { ...result.outcome.checkValues, expected: "ABCDEF" };
        return { ...result, status: 3, outcome: { ...result.outcome, status: 3, checkValues } };
      };
    });
    await chooseImage(join(repository, "demo/demo.nes"));
    await page.click("#patch-button");
    await waitForState("velmo_MMC3.kresp", "differs");
    assert.equal(await result("velmo_MMC3.kresp").locator(".badge").textContent(), "出力済み・結果の確認値が異なる");
    assert.match(await result("velmo_MMC3.kresp").locator(".summary").textContent(),
      /^velmo_MMC3\.nes を出力しましたが、結果の確認値がパッチ製作者の値と異なります（意図されるハッシュもどき ABCDEF、結果は ADB680）/);
    assert.deepEqual(await download("velmo_MMC3.kresp"), { name: "velmo_MMC3.nes", hex: expectedOutputs["velmo_MMC3.nes"] });
  });

  test("the outcome of each exit status, from the patcher's message id and values", async () => {
    const outcomes = await page.evaluate(async () => {
      const { messageTexts, runOutcome } = await import("./outcomes.js");
      const { sentences, setLanguage } = await import("./language.js");
      const texts = messageTexts(await globalThis.kresp.messages());
      const files = { "o.nes": new Uint8Array(1) };
      const failed = (outcome) => runOutcome({ status: 1, files: {}, outcome: { status: 1, ...outcome } }, "o.nes", texts);
      return [
        runOutcome({ status: 0, files, outcome: { status: 0, message: null } }, "o.nes", texts),
        runOutcome({ status: 3, files, outcome: { status: 3, message: null, checkValues: { expected: "123456", actual: "654321" } } },
          "o.nes", texts),
        failed({ message: "kStoppedByUser" }),
        failed({ message: "kIpsRecordMalformed", file: { name: "a.ips" }, ipsRecord: { number: 2, offset: 11 } }),
        failed({ message: "kTargetCannotOpen", file: { name: "t.nes" }, reason: { kind: "permissionDenied", code: 0 } }),
        failed({ message: "kNoSuchMessage" }),
        runOutcome({ status: 2, files: {}, outcome: { status: 2, message: null } }, "o.nes", texts),
      ].map(({ state, parts }) => {
        const words = [state];
        for (const code of ["en", "ja"]) {
          setLanguage(code);
          words.push(sentences(parts));
        }
        return words;
      });
    });
    // The patcher's internal prefix of some Japanese messages ("DoKRESP() ") is no player's business.
    assert.deepEqual(outcomes, [
      ["ok", "o.nes was written.", "o.nes を出力しました。"],
      ["differs", "o.nes was written, but the result check differs from the patch author's " +
        "(its author expects 123456, the result has 654321); the file may not be right.",
      "o.nes を出力しましたが、結果の確認値がパッチ製作者の値と異なります（意図されるハッシュもどき 123456、結果は 654321）。" +
        "正しくないファイルかもしれません。"],
      ["cancelled", "Cancelled; nothing was written.", "中止しました。何も出力していません。"],
      ["failed", "Failed; nothing was written. The IPS patch is malformed. File: a.ips. " +
        "IPS record 2 (at offset 11 in the patch).",
      "失敗しました。何も出力していません。理由：IPSパッチ内部が異常。ファイル：a.ips。" +
        "IPS パッチの 2 番目のレコード（先頭から 11 バイトの位置）。"],
      ["failed", "Failed; nothing was written. Cannot open the target file. File: t.nes (permission denied).",
        "失敗しました。何も出力していません。理由：パッチ対象ファイルが開けません。ファイル：t.nes（アクセスが許可されていません）。"],
      ["failed", "Failed; nothing was written. Exit status 1.", "失敗しました。何も出力していません。終了コード 1"],
      ["failed", "Failed; nothing was written. Exit status 2.", "失敗しました。何も出力していません。終了コード 2"],
    ]);
  });
});

describe("phone width and dark mode", () => {
  // The contrast ratio of two CSS colours given as rgb(...).
  function contrast(first, second) {
    const luminance = (color) => {
      const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((c) => {
        const v = Number(c) / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  }

  // The text's colour and what it stands on: the body's background, or the
  // canvas's where the body has none.
  const colors = (selector) => page.evaluate((selector) => {
    const canvas = document.createElement("div");
    canvas.style.background = "Canvas";
    document.body.append(canvas);
    const canvasColor = getComputedStyle(canvas).backgroundColor;
    canvas.remove();
    const body = getComputedStyle(document.body).backgroundColor;
    return [getComputedStyle(document.querySelector(selector)).color, body === "rgba(0, 0, 0, 0)" ? canvasColor : body];
  }, selector);

  // Every visible element's right edge, beyond the window's width.
  const overflowing = () => page.evaluate(() => [...document.querySelectorAll("body *")]
    .filter((element) => element.getClientRects().length > 0 &&
      element.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
    .map((element) => element.id || element.className || element.tagName));

  for (const scheme of ["light", "dark"]) {
    test(`${scheme}: nothing cut off at 390 px, the download first, error text at 4.5:1`, async () => {
      await page.emulateMedia({ colorScheme: scheme });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.setInputFiles("#image-input", await writeWorkFile("broken.zip", Buffer.from("PK\x03\x04 broken")));
      await page.waitForSelector("#image-error:not([hidden])");
      const [errorColor, background] = await colors("#image-error");
      assert.ok(contrast(errorColor, background) >= 4.5, `${errorColor} on ${background}`);

      await chooseImage(join(repository, "demo/demo.nes"));
      await page.setInputFiles("#scripts-input", await writeWorkFile("mine/broken.kresp", "\\ips_o missing.ips\n"));
      await page.waitForSelector('#script-list input[value="broken.kresp"]');
      await page.click("#patch-button");
      await waitForState("velmo_MMC3.kresp", "ok");
      await waitForState("broken.kresp", "failed");
      const [failColor] = await colors('article[data-script="broken.kresp"] .summary');
      assert.ok(contrast(failColor, background) >= 4.5, `${failColor} on ${background}`);
      for (const script of ["velmo_MMC3.kresp", "velmo_MMC5.kresp"]) {
        const [download, log] = await page.evaluate((script) => ["download", "console"].map((part) =>
          document.querySelector(`article[data-script="${script}"] .${part}`).getBoundingClientRect().top), script);
        assert.ok(download < log, `${script}: the download above the log`);
      }
      await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
      await page.setInputFiles("#modified-input", join(repository, "demo/demo.nes"));
      await page.waitForFunction(() => document.getElementById("make-script-name").value === "demo.kresp");
      assert.deepEqual(await overflowing(), []);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
      // The patch section, as the README shows it.
      await page.evaluate(() => document.getElementById("run-heading").scrollIntoView());
      await page.screenshot({ path: join(repository, `build/web-tests/phone-${scheme}.png`) });
      await page.setViewportSize({ width: 1000, height: 900 });
      await page.evaluate(() => document.getElementById("scripts-heading").scrollIntoView());
      await page.screenshot({ path: join(repository, `build/web-tests/desktop-${scheme}.png`) });
    });
  }
});

describe("badges and buttons in light and dark mode", () => {
  // Every text of the badges of each state and of the filled buttons, with
  // its contrast ratio: the text's colour (faded by the opacity on its way
  // up) over the backgrounds under it, composed on a canvas as the screen
  // composes them.
  const ratios = () => page.evaluate(() => {
    const results = document.getElementById("results");
    const template = document.getElementById("result-template").content.firstElementChild;
    for (const state of ["running", "waiting", "ok", "differs", "cancelled", "failed"]) {
      const card = template.cloneNode(true);
      card.className = `result ${state}`;
      card.querySelector(".badge").textContent = `${state}: 中止 / Cancelled`;
      card.querySelector(".question").hidden = false;
      results.append(card);
    }
    // Disabled controls need no contrast; enabled they must have it.
    for (const button of document.querySelectorAll("button")) button.disabled = false;

    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    const pixel = () => [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    const paint = (color, alpha = 1) => {
      context.globalAlpha = alpha;
      context.fillStyle = color;
      context.fillRect(0, 0, 1, 1);
    };
    const luminance = (rgb) => {
      const [r, g, b] = rgb.map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const measure = (element) => {
      const chain = [];
      for (let at = element; at; at = at.parentElement) chain.unshift(at);
      context.globalAlpha = 1;
      context.clearRect(0, 0, 1, 1);
      const probe = document.createElement("div");
      probe.style.background = "Canvas";
      document.body.append(probe);
      paint(getComputedStyle(probe).backgroundColor);
      probe.remove();
      for (const at of chain) paint(getComputedStyle(at).backgroundColor);
      const background = pixel();
      const opacity = chain.reduce((product, at) => product * Number(getComputedStyle(at).opacity), 1);
      paint(getComputedStyle(element).color, opacity);
      const text = pixel();
      const [light, dark] = [luminance(background), luminance(text)].sort((a, b) => b - a);
      return (light + 0.05) / (dark + 0.05);
    };
    const texts = [...document.querySelectorAll("button, .badge")]
      .filter((element) => element.getClientRects().length > 0);
    return texts.map((element) => ({
      what: `${element.closest("[id]")?.id ?? ""} ${element.closest(".result")?.className ?? ""} ` +
        `${element.closest("button")?.className ?? ""} ${element.tagName} ${element.className}`.trim(),
      ratio: measure(element),
    }));
  });

  for (const scheme of ["light", "dark"]) {
    test(`${scheme}: every badge and filled button's text, both languages, at 4.5:1 or more`, async () => {
      await page.emulateMedia({ colorScheme: scheme });
      const measured = await ratios();
      // Six badges, the answers of six cards, and the panels' own buttons.
      assert.ok(measured.filter(({ what }) => /SPAN badge/.test(what)).length === 6, JSON.stringify(measured));
      assert.ok(measured.filter(({ what }) => /BUTTON/.test(what)).length >= 15, JSON.stringify(measured));
      const low = measured.filter(({ ratio }) => !(ratio >= 4.5)).map(({ what, ratio }) => `${what}: ${ratio.toFixed(2)}`);
      assert.deepEqual(low, []);
    });
  }
});

describe("making a script", () => {
  // What the native kresp-make writes from the two images with the given
  // options, name -> hex.
  async function nativeMake(original, modified, options) {
    const folder = await mkdtemp(join(tmpdir(), "kresp-make-"));
    try {
      await writeFile(join(folder, original.name), original.bytes);
      await writeFile(join(folder, modified.name), modified.bytes);
      execFileSync(process.env.KRESP_MAKE, [...options, "--", original.name, modified.name, "expected.kresp"],
        { cwd: folder });
      const files = {};
      for (const name of await readdir(folder)) files[name] = (await readFile(join(folder, name))).toString("hex");
      delete files[original.name];
      delete files[modified.name];
      return files;
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  }

  async function makeDownloads() {
    const links = page.locator("#make-results .download");
    const files = {};
    for (let i = 0; i < await links.count(); ++i) {
      const [file] = await Promise.all([page.waitForEvent("download"), links.nth(i).click()]);
      files[file.suggestedFilename()] = (await readFile(await file.path())).toString("hex");
    }
    return files;
  }

  const modified = Buffer.concat([demoImage, Buffer.from("MORE")]);
  modified.write("BYE", 0x10);

  test("two images give the native script and, when chosen, its IPS file, all by keyboard", async () => {
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await writeWorkFile("demo_fixed.nes", modified));
    await page.waitForFunction(() => document.getElementById("make-script-name").value === "demo_fixed.kresp");
    assert.equal(await page.textContent("#modified-info"), "52 バイト、ハッシュもどき 0798A7");
    await page.focus("#make-ips");
    await page.keyboard.press("Space");
    await page.focus("#make-comments");
    await page.keyboard.type("日本語のコメント");
    await page.focus("#make-button");
    await page.keyboard.press("Enter");
    await page.waitForSelector('#make-results article[data-state="ok"]');
    assert.match(await page.textContent("#make-results .console"),
      /^demo_fixed\.ips\nを書き込みました。\ndemo_fixed\.kresp\nを書き込みました。\n$/);

    const native = await nativeMake({ name: "demo.nes", bytes: demoImage }, { name: "demo_fixed.nes", bytes: modified },
      ["--ips", "demo_fixed.ips", "--comment", "日本語のコメント"]);
    assert.deepEqual(await makeDownloads(),
      { "demo_fixed.kresp": native["expected.kresp"], "demo_fixed.ips": native["demo_fixed.ips"] });
    await page.screenshot({ path: join(repository, "build/web-tests/make.png"), fullPage: true });
  });

  test("the script alone by default, under the name the user gives", async () => {
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await writeWorkFile("demo_fixed.nes", modified));
    await page.fill("#make-script-name", "mine.kresp");
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="ok"]');
    const native = await nativeMake({ name: "demo.nes", bytes: demoImage }, { name: "demo_fixed.nes", bytes: modified }, []);
    assert.deepEqual(await makeDownloads(), { "mine.kresp": native["expected.kresp"] });
 
    // Another image drops the script made from the one before.
    await page.setInputFiles("#modified-input", join(repository, "demo/demo.nes"));
    assert.equal(await page.locator("#make-results article").count(), 0);
  });

  test("a BPS file in place of the IPS file gives the native BPS file and script", async () => {
    await page.selectOption("#language-select", "ja");
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await writeWorkFile("demo_fixed.nes", modified));
    await page.waitForFunction(() => document.getElementById("make-bps-name").value === "demo_fixed.bps");
    // The maker takes one patch file: ticking BPS unticks IPS.
    await page.check("#make-ips");
    await page.check("#make-bps");
    assert.equal(await page.isChecked("#make-ips"), false);
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="ok"]');
    const script = await page.inputValue("#make-script-name");
    assert.equal(await page.textContent("#make-results .summary"), `${script} と demo_fixed.bps を作りました。`);
    const native = await nativeMake({ name: "demo.nes", bytes: demoImage }, { name: "demo_fixed.nes", bytes: modified },
      ["--bps", "demo_fixed.bps"]);
    assert.deepEqual(await makeDownloads(),
      { [script]: native["expected.kresp"], "demo_fixed.bps": native["demo_fixed.bps"] });
  });

  test("a refused make shows why and offers no download", async () => {
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await writeWorkFile("short.nes", demoImage.subarray(0, 20)));
    await page.waitForFunction(() => !document.getElementById("make-button").disabled);
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="failed"]');
    assert.match(await page.textContent("#make-results .console"), /エラーが発生\n変更後のファイルが元のファイルより短くなっています。/);
    assert.match(await page.textContent("#make-results .summary"),
      /^スクリプトを作れませんでした。何も書き込んでいません。理由：変更後のファイルが元のファイルより短くなっています。/);
    await page.selectOption("#language-select", "en");
    assert.match(await page.textContent("#make-results .console"), /The modified file is shorter than the original/i);
    assert.match(await page.textContent("#make-results .summary"),
      /^The script was not made; nothing was written\. Reason: The modified file is shorter than the original/);
    assert.equal(await page.locator("#make-results .download").count(), 0);
  });

  // The image's name, and the IPS file's name the panel offers for it: one
  // the maker takes, which the made script names.
  const ipsNames = [
    ["Game (E).nes", "game_(e).ips"],
    ["ロゴ 改.nes", "patch.ips"],
    ["Con.nes", "con_.ips"],
    ["a*b?.nes", "a_b_.ips"],
  ];
  test("the IPS file's name by default is one the maker takes, and each outcome is told in both languages", async () => {
    await page.selectOption("#language-select", "en");
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.check("#make-ips");
    for (const [imageName, ipsName] of ipsNames) {
      await page.setInputFiles("#modified-input", await writeWorkFile(imageName, modified));
      await page.waitForFunction((name) => document.getElementById("make-ips-name").value === name, ipsName);
      await page.click("#make-button");
      await page.waitForSelector('#make-results article[data-state="ok"]');
      const script = await page.inputValue("#make-script-name");
      assert.equal(await page.textContent("#make-results .summary"), `${script} and ${ipsName} made.`);
      assert.equal(await page.textContent("#make-results .console"), `Wrote ${ipsName}\nWrote ${script}\n`);
      await page.selectOption("#language-select", "ja");
      assert.equal(await page.textContent("#make-results .summary"), `${script} と ${ipsName} を作りました。`);
      await page.selectOption("#language-select", "en");
      // (The browser's download may rename the script, "a*b?.kresp" for one.)
      const downloaded = Object.keys(await makeDownloads());
      assert.equal(downloaded.length, 2);
      assert.ok(downloaded.includes(ipsName), downloaded.join(", "));
    }
    // A name the user gives that the maker refuses is told in both languages.
    await page.fill("#make-ips-name", "Game.ips");
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="failed"]');
    assert.match(await page.textContent("#make-results .console"), /^--ips Game\.ips\n(.|\n)*The IPS file's name has capital letters/);
    await page.selectOption("#language-select", "ja");
    assert.match(await page.textContent("#make-results .console"), /IPSファイルの名前に英大文字があります/);
  });
});
