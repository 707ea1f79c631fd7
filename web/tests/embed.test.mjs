// The patcher on an author's own site, as web/README.md tells it: the
// template page through the API, and the whole page in a sandboxed iframe,
// both taken from the README as they stand there.
import assert from "node:assert/strict";
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, repository, serve, siteDirectory } from "./browser.mjs";

const readme = await readFile(join(repository, "web/README.md"), "utf8");
// The first html block after the given words.
const htmlAfter = (words) => {
  const at = readme.indexOf(words);
  assert.ok(at >= 0, words);
  return readme.slice(at).match(/```html\n([\s\S]*?)```/)[1];
};
const demoImage = await readFile(join(repository, "demo/demo.nes"));

let browser, work, site;
before(async () => {
  browser = await launch();
  work = await mkdtemp(join(tmpdir(), "kresp-embed-"));
  // An author's site: the template and the iframe's host page, the API's
  // four files in kresp/ (the whole folder form, for the iframe), a script.
  await cp(siteDirectory, join(work, "kresp"), { recursive: true });
  await writeFile(join(work, "patch.html"), htmlAfter("**Your own page, through the API.**"));
  await writeFile(join(work, "framed.html"),
    `<!doctype html><meta charset="utf-8"><title>Framed</title>\n${htmlAfter("**The whole page.**")}`);
  await writeFile(join(work, "my-patch.kresp"), "\\hash_pre a1285d\n\\exor 10 4\n");
  await mkdir(join(work, "images"));
  site = await serve(work);
});
after(async () => {
  await browser?.close();
  await site?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

async function open(path) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const foreign = [];
  page.on("request", (request) => {
    if (!request.url().startsWith(site.url) && !/^(blob|data):/.test(request.url())) foreign.push(request.url());
  });
  await page.goto(site.url + path);
  return { page, context, foreign };
}

describe("the README's template page", () => {
  test("patches the image with the script beside it, and says why when it does not", async () => {
    const { page, context, foreign } = await open("patch.html");
    try {
      await page.setInputFiles("#image", await writeImage("game.nes", demoImage));
      const [file] = await Promise.all([page.waitForEvent("download"), page.click("#result a")]);
      assert.equal(file.suggestedFilename(), "game-patched.nes");
      const expected = Buffer.from(demoImage);
      for (let i = 0x10; i < 0x14; ++i) expected[i] ^= 0xff;
      assert.equal((await readFile(await file.path())).toString("hex"), expected.toString("hex"));

      const changed = Buffer.from(demoImage);
      changed[0x20] = 0x3f;
      await page.setInputFiles("#image", await writeImage("other.nes", changed));
      await page.waitForFunction(() => /Continue\?/.test(document.getElementById("result").textContent));
      assert.equal(await page.locator("#result a").count(), 0);
      assert.deepEqual(foreign, []);
    } finally {
      await context.close();
    }
  });
});

describe("the whole page in a sandboxed iframe", () => {
  test("runs and offers its downloads", async () => {
    const { page, context, foreign } = await open("framed.html");
    try {
      const frame = page.frameLocator("iframe");
      await frame.locator("body[data-ready=true]").waitFor();
      await frame.locator("#image-input").setInputFiles(join(repository, "demo/demo.nes"));
      await frame.locator("#image-info:not([hidden])").waitFor();
      await frame.locator("#patch-button").click();
      const done = frame.locator('article[data-script="velmo_MMC3.kresp"][data-state="ok"] .download');
      const [file] = await Promise.all([page.waitForEvent("download"), done.click()]);
      assert.equal(file.suggestedFilename(), "velmo_MMC3.nes");
      assert.deepEqual(foreign, []);
    } finally {
      await context.close();
    }
  });
});

async function writeImage(name, bytes) {
  const path = join(work, "images", name);
  await writeFile(path, bytes);
  return path;
}
