// Publishing the page: the single file opened from disk, the folder form
// opened from disk, and the checks of kresp-web.json when the page loads.
import assert from "node:assert/strict";
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, afterEach, before, describe, test } from "node:test";
import { launch, repository, serve, siteDirectory } from "./browser.mjs";

// What the native kresp writes for demo/demo.nes with the published scripts.
const expectedOutputs = {
  "velmo_MMC3.nes":
    "4e45531a02014000000000000000000048454c4c4f2c20636172747269646765212054686973206973204d4d43332e00",
  "velmo_MMC5.nes":
    "4e45531a02015000000000000000000048454c4c4f2c20636172747269646765212054686973206973204d4d43352e00",
};

let browser, context, work;
before(async () => {
  browser = await launch();
  work = await mkdtemp(join(tmpdir(), "kresp-publish-"));
});
after(async () => {
  await browser?.close();
  if (work) await rm(work, { recursive: true, force: true });
});
afterEach(async () => {
  await context?.close();
  context = null;
});

// A page at url whose requests are noted: every one that is not the page
// itself, a blob: or a data: URL left it. The page opened before is closed.
async function open(url, locale = "ja-JP") {
  await context?.close();
  context = await browser.newContext({ acceptDownloads: true, locale });
  const page = await context.newPage();
  const foreign = [];
  page.on("request", (request) => {
    if (request.url() !== url && !/^(blob|data):/.test(request.url())) foreign.push(request.url());
  });
  await page.goto(url);
  return { page, foreign };
}

describe("opened from disk", () => {
  test("the single file patches with both published scripts, offline, with nothing beside it", async () => {
    // A copy alone in a folder: nothing of the build folder can help it.
    const alone = join(work, "alone");
    await cp(join(siteDirectory, "kresp-patch.html"), join(alone, "kresp-patch.html"), { recursive: true });
    const url = pathToFileURL(join(alone, "kresp-patch.html")).href;
    const { page, foreign } = await open(url);
    await context.setOffline(true);
    await page.waitForSelector("body[data-ready=true]");
    assert.equal(await page.isHidden("#file-notice"), true);

    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    assert.equal(await page.textContent("#info-check"), "A1285D");
    await page.click("#patch-button");
    for (const [output, hex] of Object.entries(expectedOutputs)) {
      const card = `article.result[data-script="${output.replace(".nes", ".kresp")}"]`;
      await page.waitForSelector(`${card}[data-state="ok"]`);
      const [file] = await Promise.all([page.waitForEvent("download"), page.locator(`${card} .download`).click()]);
      assert.equal(file.suggestedFilename(), output);
      assert.equal((await readFile(await file.path())).toString("hex"), hex);
    }
    assert.deepEqual(foreign, []);
  });

  test("the single file has the folder form's API", async () => {
    const { page } = await open(pathToFileURL(join(siteDirectory, "kresp-patch.html")).href);
    const made = await page.evaluate(async () => {
      await globalThis.kresp.ready;
      const original = new Uint8Array(40).fill(7);
      const modified = original.slice();
      modified[30] = 9;
      const result = await globalThis.kresp.make({
        original: { name: "a.nes", bytes: original },
        modified: { name: "b.nes", bytes: modified },
      });
      const run = await globalThis.kresp.run({
        args: ["a.nes", "b.kresp", "c.nes"],
        files: { "a.nes": original, "b.kresp": result.files["b.kresp"] },
      });
      return [result.status, run.status, Array.from(run.files["c.nes"]).join(",") === Array.from(modified).join(",")];
    });
    assert.deepEqual(made, [0, 0, true]);
  });

  test("the folder form says why it does nothing, and where to go", async () => {
    const { page } = await open(pathToFileURL(join(siteDirectory, "index.html")).href);
    await page.waitForSelector("#file-notice:not([hidden])");
    const notice = await page.textContent("#file-notice");
    assert.match(notice, /kresp-patch\.html/);
    assert.match(notice, /does not work opened from disk/);
    assert.match(notice, /ディスクから直接開くと動きません/);
  });
});

describe("the publish panel", () => {
  const sample = (name) => join(repository, "web/site", name);

  // Makes a page in the panel of the page open in `page` from the given
  // files and saves it as `name` in the work folder; its file: URL.
  async function publish(page, files, name, fileName = "kresp-patch.html") {
    await page.setInputFiles("#publish-input", files.map(sample));
    await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
    await page.click("#publish-button");
    const [file] = await Promise.all([page.waitForEvent("download"), page.click("#publish-result .download")]);
    assert.equal(file.suggestedFilename(), fileName);
    const path = join(work, name);
    await file.saveAs(path);
    return pathToFileURL(path).href;
  }

  // Opens a made page from disk and patches the demo image with the one
  // script it offers; that script's name and its output as hex.
  async function patchWith(url) {
    const { page, foreign } = await open(url);
    await context.setOffline(true);
    await page.waitForSelector("body[data-ready=true]");
    const offered = await page.$$eval("#script-list input", (boxes) => boxes.map((box) => box.value));
    // Only the first script offered runs.
    for (const script of offered.slice(1)) await page.locator(`#script-list input[value="${script}"]`).setChecked(false);
    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    await page.click("#patch-button");
    await page.waitForSelector('article.result[data-state="ok"]');
    const [file] = await Promise.all([page.waitForEvent("download"), page.click("article.result .download")]);
    assert.deepEqual(foreign, []);
    return { page, offered, name: file.suggestedFilename(), hex: (await readFile(await file.path())).toString("hex") };
  }

  test("a script that names a file not chosen is reported and nothing is made", async () => {
    const site = await serve(siteDirectory);
    try {
      const { page } = await open(site.url + "index.html");
      await page.waitForSelector("body[data-ready=true]");
      await page.setInputFiles("#publish-input", ["velmo_MMC3.kresp", "velmo_common.kresp"].map(sample));
      await page.waitForSelector("#publish-checks:not([hidden])");
      assert.match(await page.textContent("#publish-checks"), /"velmo_MMC3\.kresp" が使う "velmo_mmc3\.ips" が kresp-web\.json にありません/);
      assert.equal(await page.isDisabled("#publish-button"), true);
    } finally {
      await site.close();
    }
  });

  test("the folder form makes a page of the chosen files, and that page makes another", async () => {
    const site = await serve(siteDirectory);
    let first;
    try {
      const { page } = await open(site.url + "index.html");
      await page.waitForSelector("body[data-ready=true]");
      first = await publish(page, ["velmo_MMC3.kresp", "velmo_common.kresp", "velmo_mmc3.ips"], "first.html");
      assert.equal(await page.isChecked('#publish-list input[value="velmo_common.kresp"]'), false, "included, not run");
    } finally {
      await site.close();
    }
    const patched = await patchWith(first);
    assert.deepEqual([patched.offered, patched.name, patched.hex],
      [["velmo_MMC3.kresp"], "velmo_MMC3.nes", expectedOutputs["velmo_MMC3.nes"]]);

    // The single file itself as the template, from disk, its panel shown
    // for its author: it starts from the page's own files.
    const { page } = await open(`${first}#author`);
    await page.waitForSelector("body[data-ready=true]");
    await page.waitForSelector('#publish-list input[value="velmo_MMC3.kresp"]');
    const second = await publish(page, ["velmo_MMC5.kresp"], "second.html");
    const again = await patchWith(second);
    assert.deepEqual([again.offered, again.name, again.hex],
      [["velmo_MMC3.kresp", "velmo_MMC5.kresp"], "velmo_MMC3.nes", expectedOutputs["velmo_MMC3.nes"]]);
  });

  test("players see the author's title, patch name, version, author, description and output name, and only the panels kept", async () => {
    const site = await serve(siteDirectory);
    let first;
    try {
      const { page } = await open(site.url + "index.html");
      await page.waitForSelector("body[data-ready=true]");
      await page.fill("#publish-title", "Velmo in English");
      await page.fill("#publish-patch-name", "Velmo translation");
      await page.fill("#publish-version", "1.2");
      await page.fill("#publish-author", "Team Velmo");
      await page.fill("#publish-description", "Everything in English.\nMMC3 boards only.");
      await page.check('#publish-panels input[value="make"]');
      // Without ".html" the name gets it.
      await page.fill("#publish-name", "velmo-en");
      await page.setInputFiles("#publish-input", ["velmo_MMC3.kresp", "velmo_common.kresp", "velmo_mmc3.ips"].map(sample));
      await page.fill('#publish-list .publish-script[data-name="velmo_MMC3.kresp"] .output-name', "Velmo (English).nes");
      first = await publish(page, [], "titled.html", "velmo-en.html");
    } finally {
      await site.close();
    }
    const { page } = await open(first);
    await page.waitForSelector("body[data-ready=true]");
    assert.equal(await page.title(), "Velmo in English");
    assert.deepEqual(await page.evaluate(() => ["page-title", "patch-name", "patch-version", "patch-author", "patch-description"]
      .map((id) => document.getElementById(id).innerText)),
    ["Velmo in English", "Velmo translation", "バージョン 1.2", "作者：Team Velmo", "Everything in English.\nMMC3 boards only."]);
    // The language switch keeps the author's words and words the page's own again.
    await page.selectOption("#language-select", "en");
    assert.deepEqual([await page.title(), await page.textContent("#patch-version"), await page.textContent("#patch-author")],
      ["Velmo in English", "Version 1.2", "By Team Velmo"]);
    assert.deepEqual(await page.evaluate(() => ["make-panel", "publish-panel", "scripts-input", "folder-input"]
      .map((id) => document.getElementById(id).checkVisibility())), [true, false, false, false]);

    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    await page.click("#patch-button");
    await page.waitForSelector('article.result[data-state="ok"]');
    const [file] = await Promise.all([page.waitForEvent("download"), page.click("article.result .download")]);
    assert.equal(file.suggestedFilename(), "Velmo (English).nes");
    assert.equal((await readFile(await file.path())).toString("hex"), expectedOutputs["velmo_MMC3.nes"]);

    // For its author, every panel; publishing again keeps the settings.
    const author = await open(`${first}#author`);
    await author.page.waitForSelector("body[data-ready=true]");
    assert.equal(await author.page.isVisible("#publish-panel"), true);
    assert.deepEqual(await author.page.evaluate(() => ["publish-title", "publish-patch-name", "publish-version", "publish-author"]
      .map((id) => document.getElementById(id).value)), ["Velmo in English", "Velmo translation", "1.2", "Team Velmo"]);
    await author.page.waitForSelector('#publish-list .publish-script[data-name="velmo_MMC3.kresp"]');
    assert.equal(await author.page.inputValue('#publish-list .publish-script[data-name="velmo_MMC3.kresp"] .output-name'),
      "Velmo (English).nes");
    assert.equal(await author.page.isChecked('#publish-panels input[value="make"]'), true);
  });
});

describe("what the publish panel embeds", () => {
  // Files written into the work folder, each a path for setInputFiles.
  async function workFiles(folder, files) {
    await mkdir(join(work, folder), { recursive: true });
    return Promise.all(Object.entries(files).map(async ([name, bytes]) => {
      await writeFile(join(work, folder, name), bytes);
      return join(work, folder, name);
    }));
  }

  // Each chosen file as the panel lists it: its name, size and flags.
  const listed = (page) => page.$$eval("#publish-files li", (items) => items.map((item) => ({
    name: item.dataset.name,
    size: item.querySelector(".file-size").textContent,
    unnamed: item.querySelector(".unnamed") !== null,
    original: item.querySelector(".original")?.textContent ?? null,
  })));

  test("Shift_JIS names: an included fragment is no script of its own, and the file it names is kept", async () => {
    const site = await serve(siteDirectory);
    try {
      const { page } = await open(site.url + "index.html");
      await page.waitForSelector("body[data-ready=true]");
      // \include 共通.kresp, and in it \ips_o ロゴ.ips, in Shift_JIS.
      await page.setInputFiles("#publish-input", await workFiles("japanese", {
        "main.kresp": Buffer.from("\\include \x8b\xa4\x92\xca.kresp\n", "latin1"),
        "共通.kresp": Buffer.from("\\ips_o \x83\x8d\x83\x53.ips\n", "latin1"),
        "ロゴ.ips": Buffer.from("PATCHEOF"),
      }));
      await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
      assert.deepEqual(await page.$$eval("#publish-list input[type=checkbox]", (boxes) => boxes.map((box) => [box.value, box.checked])),
        [["main.kresp", true], ["共通.kresp", false]]);
      assert.equal(await page.isHidden("#publish-checks"), true);
      assert.deepEqual((await listed(page)).map(({ name, unnamed }) => [name, unnamed]),
        [["main.kresp", false], ["共通.kresp", false], ["ロゴ.ips", false]]);
    } finally {
      await site.close();
    }
  });

  test("every file is listed with its size; the original image is refused until confirmed, and files can be removed", async () => {
    const site = await serve(siteDirectory);
    try {
      const { page } = await open(site.url + "index.html");
      await page.waitForSelector("body[data-ready=true]");
      const demo = await readFile(join(repository, "demo/demo.nes"));
      const sample = (name) => readFile(join(repository, "web/site", name));
      await page.setInputFiles("#publish-input", await workFiles("leak", {
        "velmo_MMC3.kresp": await sample("velmo_MMC3.kresp"),
        "velmo_common.kresp": await sample("velmo_common.kresp"),
        "velmo_mmc3.ips": await sample("velmo_mmc3.ips"),
        // The image the script patches (\hash_pre a1285d), picked by mistake.
        "Game (J).nes": demo,
        "readme.txt": Buffer.from("read me"),
      }));
      await page.waitForSelector("#publish-files li .original");
      const files = await listed(page);
      assert.deepEqual(files.map(({ name, size, unnamed }) => [name, size, unnamed]), [
        ["velmo_MMC3.kresp", `${(await sample("velmo_MMC3.kresp")).length} バイト`, false],
        ["velmo_common.kresp", `${(await sample("velmo_common.kresp")).length} バイト`, false],
        ["velmo_mmc3.ips", `${(await sample("velmo_mmc3.ips")).length} バイト`, false],
        ["Game (J).nes", `${demo.length} バイト`, true],
        ["readme.txt", "7 バイト", true],
      ]);
      assert.match(files[3].original, /^これは "velmo_MMC3\.kresp" がパッチを当てる元のファイルです/);
      assert.deepEqual(files.filter(({ original }) => original).map(({ name }) => name), ["Game (J).nes"]);
      assert.equal(await page.isDisabled("#publish-button"), true, "the original is not published unconfirmed");

      // Confirmed, the page can be made; taken out again, it is no longer asked about.
      await page.check('#publish-files li[data-name="Game (J).nes"] .confirm-original');
      await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
      await page.click('#publish-files li[data-name="readme.txt"] button.remove');
      await page.click('#publish-files li[data-name="Game (J).nes"] button.remove');
      await page.waitForFunction(() => document.querySelectorAll("#publish-files li").length === 3);
      await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
      await page.click("#publish-button");
      const [file] = await Promise.all([page.waitForEvent("download"), page.click("#publish-result .download")]);
      const html = await readFile(await file.path(), "utf8");
      const stored = JSON.parse(html.match(/<script type="application\/json" id="kresp-published">([^<]*)<\/script>/)[1]);
      assert.deepEqual(Object.keys(stored).sort(),
        ["kresp-web.json", "velmo_MMC3.kresp", "velmo_common.kresp", "velmo_mmc3.ips"]);
    } finally {
      await site.close();
    }
  });
});

describe("the publisher's checks", () => {
  const common = { scripts: ["velmo_MMC3.kresp", "velmo_MMC5.kresp"], files: ["velmo_common.kresp", "velmo_mmc3.ips"] };
  // Each case: the manifest's text, files of the default folder removed and
  // added, the scripts then offered, and for each message the name it must
  // give.
  const cases = [
    { name: "invalid JSON", manifest: '{ "scripts": ["velmo_MMC3.kresp",], "files": [] }',
      offered: [], messages: [[/kresp-web\.json は JSON として読めません/, /kresp-web\.json is not valid JSON/]] },
    { name: "an unknown key", manifest: JSON.stringify({ ...common, script: ["velmo_MMC5.kresp"] }),
      offered: common.scripts, messages: [[/知らないキー "script"/, /unknown key "script"/]] },
    { name: "a missing listed file", manifest: JSON.stringify(common), removed: ["velmo_mmc3.ips"],
      offered: ["velmo_MMC5.kresp"],
      messages: [[/"velmo_mmc3\.ips" が公開されていません/, /"velmo_mmc3\.ips" is listed in kresp-web\.json but cannot be loaded/],
        [/"velmo_MMC3\.kresp" は "velmo_mmc3\.ips" がないため/, /"velmo_MMC3\.kresp" is withheld: it needs "velmo_mmc3\.ips"/]] },
    { name: "a file a script names that is not listed",
      manifest: JSON.stringify({ ...common, files: ["velmo_common.kresp"] }), offered: ["velmo_MMC5.kresp"],
      messages: [[/"velmo_MMC3\.kresp" が使う "velmo_mmc3\.ips" が kresp-web\.json にありません/,
        /"velmo_MMC3\.kresp" names "velmo_mmc3\.ips", which kresp-web\.json does not list/],
        [/"velmo_MMC3\.kresp" は "velmo_mmc3\.ips" がないため/, /"velmo_MMC3\.kresp" is withheld/]] },
    { name: "an included script that is missing", manifest: JSON.stringify(common), removed: ["velmo_common.kresp"],
      offered: [], messages: [[/"velmo_common\.kresp" が公開されていません/, /"velmo_common\.kresp" is listed/],
        [/"velmo_MMC3\.kresp" は .*"velmo_common\.kresp"/, /"velmo_MMC3\.kresp" is withheld: it needs .*"velmo_common\.kresp"/],
        [/"velmo_MMC5\.kresp" は "velmo_common\.kresp"/, /"velmo_MMC5\.kresp" is withheld: it needs "velmo_common\.kresp"/]] },
    // The name is the rest of the line, in Shift_JIS ("表 名.ips").
    { name: "a name with a blank and two-byte characters", manifest: JSON.stringify({ scripts: ["jp.kresp"], files: ["表 名.ips"] }),
      added: { "jp.kresp": Buffer.from("\\ips_o \x95\x5c \x96\xbc.IPS\n", "latin1"), "表 名.ips": "PATCHEOF" },
      offered: ["jp.kresp"], messages: [] },
    { name: "a Shift_JIS name not listed", manifest: JSON.stringify({ scripts: ["jp.kresp"], files: [] }),
      added: { "jp.kresp": Buffer.from("\\ips_o \x95\x5c \x96\xbc.IPS\n", "latin1") }, offered: [],
      messages: [[/"jp\.kresp" が使う "表 名\.ips" が kresp-web\.json にありません/, /"jp\.kresp" names "表 名\.ips"/],
        [/"jp\.kresp" は "表 名\.ips" がないため/, /"jp\.kresp" is withheld: it needs "表 名\.ips"/]] },
  ];
  for (const [index, { name, manifest, removed = [], added = {}, offered, messages }] of cases.entries()) {
    test(name, async () => {
      const folder = join(work, `site-${index}`);
      await cp(siteDirectory, folder, { recursive: true });
      await writeFile(join(folder, "kresp-web.json"), manifest);
      for (const file of removed) await rm(join(folder, file));
      for (const [file, bytes] of Object.entries(added)) await writeFile(join(folder, file), bytes);
      const site = await serve(folder);
      try {
        const { page, foreign } = await open(site.url + "index.html");
        await page.waitForSelector("body[data-ready=true]");
        assert.equal(await page.isHidden("#file-notice"), true, "served, the folder form needs no notice");
        // Each message in the browser's language, then in the other one chosen.
        const shown = async () => page.$$eval("#publish-problems li", (items) => items.map((item) => item.textContent));
        const japanese = await shown();
        await page.selectOption("#language-select", "en");
        const english = await shown();
        assert.equal(japanese.length, messages.length, JSON.stringify(japanese));
        assert.equal(english.length, messages.length, JSON.stringify(english));
        messages.forEach(([ja, en], i) => {
          assert.match(japanese[i], ja);
          assert.match(english[i], en);
        });
        assert.deepEqual(await page.$$eval("#script-list input", (boxes) => boxes.map((box) => box.value)), offered);
        assert.deepEqual(foreign.filter((url) => !url.startsWith(site.url)), []);
      } finally {
        await site.close();
      }
    });
  }
});

describe("an author's own language", () => {
  const common = { scripts: ["velmo_MMC3.kresp", "velmo_MMC5.kresp"], files: ["velmo_common.kresp", "velmo_mmc3.ips"] };
  test("offered in the switch, chosen for a browser that prefers it, English where it gives no text", async () => {
    const folder = join(work, "site-languages");
    await cp(siteDirectory, folder, { recursive: true });
    await writeFile(join(folder, "kresp-web.json"), JSON.stringify({
      ...common,
      languages: {
        fr: { name: "Français", texts: { "patch": "Appliquer le patch", "image-heading": "1. Image à patcher" } },
        "x-bad": { name: 5 },
      },
    }));
    const site = await serve(folder);
    try {
      const { page } = await open(site.url + "index.html", "fr-FR");
      await page.waitForSelector("body[data-ready=true]");
      assert.deepEqual(await page.$$eval("#language-select option", (options) => options.map((o) => [o.value, o.text])),
        [["ja", "日本語"], ["en", "English"], ["fr", "Français"]]);
      assert.deepEqual([await page.getAttribute("html", "lang"), await page.textContent("#patch-button"),
        await page.textContent("#image-heading"), await page.textContent("label[for=folder-input]")],
      ["fr", "Appliquer le patch", "1. Image à patcher", "Add a folder"]);
      assert.match(await page.textContent("#publish-problems"), /"x-bad" in "languages" of kresp-web\.json cannot be read/);
      await page.selectOption("#language-select", "ja");
      assert.equal(await page.textContent("#patch-button"), "パッチを当てる");
    } finally {
      await site.close();
    }
  });
});

describe("add-ons in order, one output", () => {
  // Two extras that both write the byte at 0x21, the second requiring the
  // first, and one whose own check expects another image.
  const extras = {
    "title.kresp": "\\exor 20 2\n",
    "font.kresp": "\\exor 21 2\n",
    "checked.kresp": "\\hash_pre 000001\n\\exor 30 1\n",
  };
  const cardStates = (page) => page.$$eval("article.result", (cards) =>
    cards.map((card) => [card.dataset.script, card.dataset.state]));

  test("marked in the publish panel, overlaps reported; the player ticks extras and gets one output, each step checked", async () => {
    const folder = join(work, "addons");
    await mkdir(folder, { recursive: true });
    for (const [name, text] of Object.entries(extras)) await writeFile(join(folder, name), text);
    const site = await serve(siteDirectory);
    let made;
    try {
      const { page } = await open(site.url + "index.html", "en-US");
      await page.waitForSelector("body[data-ready=true]");
      await page.fill("#publish-title", "Velmo with extras");
      await page.fill("#publish-patch-name", "Velmo translation");
      await page.fill("#publish-version", "2.0");
      await page.fill("#publish-author", "Team Velmo");
      await page.fill("#publish-description", "The base translation, with a new title screen and font to choose.");
      await page.setInputFiles("#publish-input", [
        ...["velmo_MMC3.kresp", "velmo_common.kresp", "velmo_mmc3.ips"].map((name) => join(repository, "web/site", name)),
        ...Object.keys(extras).map((name) => join(folder, name)),
      ]);
      const row = (name) => `#publish-list .publish-script[data-name="${name}"]`;
      await page.waitForSelector(row("checked.kresp"));
      await page.selectOption(`${row("velmo_MMC3.kresp")} .script-role`, "base");
      for (const name of Object.keys(extras)) await page.selectOption(`${row(name)} .script-role`, "extra");
      await page.fill(`${row("font.kresp")} .requires`, "title.kresp");
      await page.waitForFunction(() => document.getElementById("publish-warnings").textContent !== "");
      assert.equal(await page.textContent("#publish-warnings"),
        'The extras "title.kresp" and "font.kresp" write the same bytes (1 bytes, the first at 0x21); the later one wins.');
      assert.equal(await page.isHidden("#publish-checks"), true);
      assert.deepEqual((await page.$$eval("#publish-files .unnamed", (notes) => notes.length)), 0, "extras are no stray files");
      await page.fill("#publish-name", "velmo-extras.html");
      await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
      await page.click("#publish-button");
      const [file] = await Promise.all([page.waitForEvent("download"), page.click("#publish-result .download")]);
      made = join(work, "velmo-extras.html");
      await file.saveAs(made);
    } finally {
      await site.close();
    }

    const { page, foreign } = await open(pathToFileURL(made).href, "en-US");
    await page.waitForSelector("body[data-ready=true]");
    assert.deepEqual(await page.$$eval("#script-list > label input", (boxes) => boxes.map((box) => box.value)), ["velmo_MMC3.kresp"]);
    const extra = (name) => `#script-list .addon[value="${name}"]`;
    // Ticking one ticks what it needs; clearing that clears it again.
    await page.check(extra("font.kresp"));
    assert.equal(await page.isChecked(extra("title.kresp")), true);
    await page.uncheck(extra("title.kresp"));
    assert.equal(await page.isChecked(extra("font.kresp")), false);

    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    // The last extra's own check asks about the image it patches; No ends the chain with nothing offered.
    for (const name of Object.keys(extras)) await page.check(extra(name));
    await page.click("#patch-button");
    await page.waitForSelector('article[data-script="checked.kresp"][data-state="waiting"]');
    assert.match(await page.textContent('article[data-script="checked.kresp"] .reason'), /expects check value 000001/);
    await page.click('article[data-script="checked.kresp"] .answer-no');
    await page.waitForSelector('article[data-script="checked.kresp"][data-state="cancelled"]');
    assert.deepEqual(await cardStates(page), [["velmo_MMC3.kresp", "ok"], ["title.kresp", "ok"], ["font.kresp", "ok"],
      ["checked.kresp", "cancelled"]]);
    assert.equal(await page.locator("article.result .download:not([hidden])").count(), 0);

    await page.uncheck(extra("checked.kresp"));
    await page.click("#patch-button");
    await page.waitForSelector('article[data-script="font.kresp"][data-state="ok"]');
    assert.equal(await page.textContent('article[data-script="title.kresp"] .summary'),
      "title.kresp applied (step 2 of 3); on to the next step.");
    assert.equal(await page.locator("article.result .download:not([hidden])").count(), 1);
    const [file] = await Promise.all([page.waitForEvent("download"),
      page.click('article[data-script="font.kresp"] .download')]);
    assert.equal(file.suggestedFilename(), "velmo_MMC3.nes");
    const expected = Buffer.from(expectedOutputs["velmo_MMC3.nes"], "hex");
    for (const at of [0x20, 0x21, 0x21, 0x22]) expected[at] ^= 0xff;
    assert.equal((await readFile(await file.path())).toString("hex"), expected.toString("hex"));
    assert.deepEqual(foreign, []);

    // The README's pictures of a published page with add-ons.
    await mkdir(join(repository, "build/web-tests"), { recursive: true });
    await page.setViewportSize({ width: 1000, height: 1150 });
    await page.evaluate(() => scrollTo(0, 0));
    await page.screenshot({ path: join(repository, "build/web-tests/addons-desktop.png") });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => document.getElementById("scripts-heading").scrollIntoView());
    await page.screenshot({ path: join(repository, "build/web-tests/addons-phone.png") });
  });
});
