// The page against a build whose messages are reworded (the preset
// web-reworded, from web/tests/reworded-messages.txt): it tells each outcome
// from the patcher's message ids and values, so rewording a message changes
// none. tools/test-web.sh builds it and names it in KRESP_REWORDED_WEB_DIR;
// without that, these tests are skipped.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, openPage, repository, serve } from "./browser.mjs";

const rewordedSite = process.env.KRESP_REWORDED_WEB_DIR;
const skip = !rewordedSite && "KRESP_REWORDED_WEB_DIR names no reworded build";

describe("outcomes in a build with reworded messages", { skip }, () => {
  let site, browser, page, foreign, work;
  before(async () => {
    site = await serve(rewordedSite);
    browser = await launch();
    work = await mkdtemp(join(tmpdir(), "kresp-reworded-"));
    ({ page, foreign } = await openPage(browser, site));
    await page.waitForSelector("body[data-ready=true]");
  });
  after(async () => {
    await browser?.close();
    await site?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  async function workFile(name, text) {
    const path = join(work, name);
    await mkdir(dirname(path), { recursive: true });
    await writeFile(path, text);
    return path;
  }
  const result = (script) => page.locator(`article.result[data-script="${script}"]`);
  const waitForState = (script, state) =>
    page.waitForSelector(`article.result[data-script="${script}"][data-state="${state}"]`);

  test("a refused script and a cancelled question are told as before, in the reworded texts", async () => {
    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    await page.setInputFiles("#scripts-input", [
      await workFile("mine/broken.kresp", "\\comment first\n\\ips_o missing.ips\n"),
      await workFile("mine/ask.kresp", "\\hash_pre 000001\n\\exor 0 1\n"),
    ]);
    await page.waitForSelector('#script-list input[value="ask.kresp"]');
    for (const published of ["velmo_MMC3.kresp", "velmo_MMC5.kresp"]) {
      await page.locator(`#script-list input[value="${published}"]`).setChecked(false);
    }
    await page.click("#patch-button");

    await waitForState("broken.kresp", "failed");
    const console = await result("broken.kresp").locator(".console").textContent();
    assert.match(console, /開けないファイルがあります（テスト用の言い換え）\n/, "the build is reworded");
    assert.doesNotMatch(console, /終わるには Enter/, "the final wait is left out by its id");
    assert.match(console, /止まった場所：broken.kresp の 2 行目\n/);
    assert.equal(await result("broken.kresp").locator(".summary").textContent(),
      "失敗しました。何も出力していません。理由：開けないファイルがあります（テスト用の言い換え）。" +
      "ファイル：missing.ips（そのファイルかフォルダがありません）。場所：broken.kresp の 2 行目。" +
      "スクリプトの書き間違いかもしれません（kresp-make --check で確かめられます）。");

    await waitForState("ask.kresp", "waiting");
    assert.match(await result("ask.kresp").locator(".question .reason").textContent(),
      /意図されるハッシュもどき 000001、このファイルは A1285D）。続けますか？/);
    await result("ask.kresp").locator(".answer-no").click();
    await waitForState("ask.kresp", "cancelled");
    assert.equal(await result("ask.kresp").locator(".badge").textContent(), "中止");
    assert.match(await result("ask.kresp").locator(".console").textContent(),
      /利用者が処理を止めました（テスト用の言い換え）\n/);
    assert.deepEqual(foreign, []);
  });

  test("a refused make gives its reason in the reworded texts", async () => {
    const demo = await readFile(join(repository, "demo/demo.nes"));
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await workFile("short.nes", demo.subarray(0, 20)));
    await page.waitForFunction(() => !document.getElementById("make-button").disabled);
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="failed"]');
    assert.match(await page.textContent("#make-results .console"), /変更後のファイルが短すぎます（テスト用の言い換え）\n/,
      "the build is reworded");
    assert.equal(await page.textContent("#make-results .summary"),
      "スクリプトを作れませんでした。何も書き込んでいません。理由：変更後のファイルが短すぎます（テスト用の言い換え）。");
    await page.selectOption("#language-select", "en");
    assert.equal(await page.textContent("#make-results .summary"),
      "The script was not made; nothing was written. Reason: The modified file is too short (reworded for a test).");
    assert.deepEqual(foreign, []);
  });
});
