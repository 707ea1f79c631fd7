// Every state of the page (start, results of each outcome, a question, a
// zip's choice, Make, Publish) in light and dark mode, on a desktop and at a
// phone's width: axe-core finds no serious or critical violation, and at
// the phone's width every visible control is at least 44 by 44 px.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { deflateRawSync, crc32 } from "node:zlib";
import { after, before, describe, test } from "node:test";
import { launch, openPage, repository, serve, siteDirectory } from "./browser.mjs";

const axeSource = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const demoImage = await readFile(join(repository, "demo/demo.nes"));
const changedImage = Buffer.from(demoImage);
changedImage[0x20] = 0x3f;

let site, browser, work;
before(async () => {
  site = await serve(siteDirectory);
  browser = await launch();
  work = await mkdtemp(join(tmpdir(), "kresp-states-"));
});
after(async () => {
  await browser?.close();
  await site?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

async function workFile(name, bytes) {
  const path = join(work, name);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, bytes);
  return path;
}

// A zip of two deflated images, for the entry's choice.
function twoImageZip() {
  const files = { "a.nes": changedImage, "b.nes": demoImage };
  const locals = [];
  const central = [];
  let offset = 0;
  for (const [name, data] of Object.entries(files)) {
    const nameBytes = Buffer.from(name);
    const packed = deflateRawSync(data);
    const header = (signature, length, methodAt) => {
      const bytes = Buffer.alloc(length);
      bytes.writeUInt32LE(signature, 0);
      bytes.writeUInt16LE(20, methodAt - 4);
      bytes.writeUInt16LE(8, methodAt);
      bytes.writeUInt32LE(crc32(data), methodAt + 6);
      bytes.writeUInt32LE(packed.length, methodAt + 10);
      bytes.writeUInt32LE(data.length, methodAt + 14);
      bytes.writeUInt16LE(nameBytes.length, methodAt + 18);
      return bytes;
    };
    const entry = header(0x02014b50, 46, 10);
    entry.writeUInt32LE(offset, 42);
    const local = header(0x04034b50, 30, 8);
    locals.push(local, nameBytes, packed);
    central.push(entry, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(2, 8);
  end.writeUInt16LE(2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const card = (script, state) => `article.result[data-script="${script}"][data-state="${state}"]`;

// The states, in the order one page goes through them.
const states = [
  ["start", async () => {}],
  ["success and failure", async (page) => {
    await page.setInputFiles("#image-input", join(repository, "demo/demo.nes"));
    await page.waitForSelector("#image-info:not([hidden])");
    await page.setInputFiles("#scripts-input", await workFile("mine/broken.kresp", "\\ips_o missing.ips\n"));
    await page.waitForSelector('#script-list input[value="broken.kresp"]');
    await page.click("#patch-button");
    await page.waitForSelector(card("velmo_MMC3.kresp", "ok"));
    await page.waitForSelector(card("broken.kresp", "failed"));
  }],
  ["question", async (page) => {
    await page.setInputFiles("#image-input", await workFile("changed.nes", changedImage));
    await page.waitForFunction(() => document.getElementById("info-check").textContent !== "A1285D" &&
      document.getElementById("info-check").textContent !== "");
    await page.click("#patch-button");
    await page.waitForSelector(card("velmo_MMC3.kresp", "waiting"));
    await page.waitForSelector(card("velmo_MMC5.kresp", "waiting"));
  }],
  ["result check differs and cancelled", async (page) => {
    await page.click(`${card("velmo_MMC3.kresp", "waiting")} .answer-yes`);
    await page.click(`${card("velmo_MMC5.kresp", "waiting")} .answer-no`);
    await page.waitForSelector(card("velmo_MMC3.kresp", "differs"));
    await page.waitForSelector(card("velmo_MMC5.kresp", "cancelled"));
  }],
  ["a zip's entry to choose", async (page) => {
    await page.setInputFiles("#image-input", await workFile("two.zip", twoImageZip()));
    await page.waitForSelector("#zip-choice:not([hidden])");
  }],
  ["make", async (page) => {
    const modified = Buffer.from(demoImage);
    modified.write("BYE", 0x10);
    await page.setInputFiles("#original-input", join(repository, "demo/demo.nes"));
    await page.setInputFiles("#modified-input", await workFile("demo_fixed.nes", modified));
    await page.waitForFunction(() => !document.getElementById("make-button").disabled);
    await page.check("#make-ips");
    await page.click("#make-button");
    await page.waitForSelector('#make-results article[data-state="ok"]');
  }],
  ["publish", async (page) => {
    const sample = (name) => readFile(join(repository, "web/site", name));
    await page.setInputFiles("#publish-input", [
      await workFile("publish/velmo_MMC3.kresp", await sample("velmo_MMC3.kresp")),
      await workFile("publish/velmo_common.kresp", await sample("velmo_common.kresp")),
      await workFile("publish/velmo_mmc3.ips", await sample("velmo_mmc3.ips")),
      // The original image, flagged and asked about.
      await workFile("publish/Game (J).nes", demoImage),
    ]);
    await page.waitForSelector("#publish-files li .original");
    await page.check('#publish-files li[data-name="Game (J).nes"] .confirm-original');
    await page.waitForFunction(() => !document.getElementById("publish-button").disabled);
    await page.click("#publish-button");
    await page.waitForSelector("#publish-result .download");
  }],
];

// Every visible control smaller than 44 by 44 px.
const smallControls = (page) => page.evaluate(() => [...document.querySelectorAll(
  "button, select, input, textarea, a[href], [role=button]")]
  .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden")
  .map((element) => {
    const { width, height } = element.getBoundingClientRect();
    const name = element.id || element.className || element.getAttribute("type") || element.tagName;
    return { name, width: Math.round(width), height: Math.round(height) };
  })
  .filter(({ width, height }) => width < 44 || height < 44));

// axe-core's serious and critical violations, each with the elements it found.
async function violations(page) {
  if (!(await page.evaluate(() => "axe" in globalThis))) await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => (await globalThis.axe.run(document, { resultTypes: ["violations"] }))
    .violations.filter(({ impact }) => impact === "serious" || impact === "critical")
    .map(({ id, impact, nodes }) => ({ id, impact, nodes: nodes.map((node) => node.target.join(" ")) })));
  return found;
}

describe("every state", () => {
  for (const [width, height] of [[1000, 900], [390, 844]]) {
    for (const scheme of ["light", "dark"]) {
      test(`${scheme}, ${width} px: no serious or critical axe violation${width < 600 ? ", every control 44 by 44 px" : ""}`,
        async () => {
          const { page, context, foreign } = await openPage(browser, site, "index.html", { locale: "ja-JP" });
          try {
            await page.setViewportSize({ width, height });
            await page.emulateMedia({ colorScheme: scheme });
            await page.waitForSelector("body[data-ready=true]");
            for (const [name, reach] of states) {
              await reach(page);
              assert.deepEqual(await violations(page), [], name);
              if (width < 600) assert.deepEqual(await smallControls(page), [], name);
            }
            assert.deepEqual(foreign, []);
          } finally {
            await context.close();
          }
        });
    }
  }
});

describe("the keyboard and questions", () => {
  test("goes to the first question not answered, not to the last one asked", async () => {
    const { page, context } = await openPage(browser, site, "index.html", { locale: "ja-JP" });
    try {
      await page.waitForSelector("body[data-ready=true]");
      await page.setInputFiles("#image-input", await workFile("changed.nes", changedImage));
      await page.waitForSelector("#image-info:not([hidden])");
      await page.waitForFunction(() => document.getElementById("info-check").textContent !== "");
      await page.click("#patch-button");
      await page.waitForSelector(card("velmo_MMC3.kresp", "waiting"));
      await page.waitForSelector(card("velmo_MMC5.kresp", "waiting"));
      const focused = () => page.evaluate(() =>
        `${document.activeElement?.closest("article")?.dataset.script} ${document.activeElement?.className}`);
      assert.equal(await focused(), "velmo_MMC3.kresp answer-yes");
      await page.keyboard.press("Enter");
      await page.waitForSelector(card("velmo_MMC3.kresp", "differs"));
      assert.equal(await focused(), "velmo_MMC5.kresp answer-yes");
    } finally {
      await context.close();
    }
  });
});
