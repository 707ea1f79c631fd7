// Times kresp.run in headless Chromium on the inputs of bench/make_inputs.cc:
// the 16 MiB image with the 60,000-record IPS patch, and with an empty
// script (loading and returning the files only), and the floor that any
// result pays: a new 16 MiB array filled with the image, as the output is.
// Then kresp.make with an IPS file on the 16 MiB scattered and one-span
// pairs, and with BPS_DIR (the folder of bench/bps_pairs.cc's pairs)
// kresp.make with a BPS file on expand16to32; and the peak of the page's
// renderer (VmHWM) before and after those. bench/README.md shows how to run
// it beside the native figures.
//
//   [BPS_DIR=FOLDER] node web/bench.mjs INPUT_DIR ROUNDS
import { readFile, readdir } from "node:fs/promises";
import { join } from "node:path";
import { launch, openPage, serve, siteDirectory } from "./tests/browser.mjs";

const [inputDirectory, roundsText = "20"] = process.argv.slice(2);
const rounds = Number(roundsText);
const inputs = ["image16.bin", "ips_1.ips", "ips_1.kresp"];
const pairs = [
  { folder: inputDirectory, pair: "scattered16", kind: "ips" },
  { folder: inputDirectory, pair: "span16", kind: "ips" },
];
if (process.env.BPS_DIR) pairs.push({ folder: process.env.BPS_DIR, pair: "expand16to32", kind: "bps" });

// The highest VmHWM among Chromium's renderers, in MiB: the page's process
// (a spare renderer, if any, stays far below it).
async function rendererPeak() {
  let peak = 0;
  for (const pid of await readdir("/proc")) {
    try {
      const command = await readFile(`/proc/${pid}/cmdline`, "latin1");
      if (!command.includes("--type=renderer")) continue;
      const status = await readFile(`/proc/${pid}/status`, "latin1");
      peak = Math.max(peak, Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024);
    } catch {
      // The process ended while being read.
    }
  }
  return peak;
}

const site = await serve(siteDirectory);
const browser = await launch();
try {
  const { page, context } = await openPage(browser, site);
  // The inputs come from the test's side, not through the static server.
  await page.route(`${site.url}inputs/*`, async (route) => {
    const name = new URL(route.request().url()).pathname.split("/").pop();
    await route.fulfill({ body: await readFile(join(inputDirectory, name)) });
  });
  const figures = await page.evaluate(async ({ inputs, rounds }) => {
    const files = {};
    for (const name of inputs) files[name] = new Uint8Array(await (await fetch(`inputs/${name}`)).arrayBuffer());
    files["empty.kresp"] = new Uint8Array(0);
    const time = async (work) => {
      const times = [];
      // One run first, untimed, as for the native figure.
      for (let i = 0; i <= rounds; ++i) {
        const start = performance.now();
        await work();
        const took = performance.now() - start;
        if (i > 0) times.push(took);
      }
      times.sort((a, b) => a - b);
      return { median: times[Math.floor(times.length / 2)], fastest: times[0] };
    };
    const run = (script) => async () => {
      const result = await globalThis.kresp.run({ args: ["image16.bin", script, "out.bin"], files });
      if (!result.files["out.bin"]) throw new Error(`${script}: no output`);
    };
    const image = files["image16.bin"];
    return {
      "kresp.run ips": await time(run("ips_1.kresp")),
      "kresp.run empty": await time(run("empty.kresp")),
      "new 16 MiB array": await time(async () => new Uint8Array(image.length).set(image)),
    };
  }, { inputs, rounds });
  for (const [name, { median, fastest }] of Object.entries(figures)) {
    console.log(`${name}: median ${median.toFixed(2)} ms, fastest ${fastest.toFixed(2)} ms over ${rounds} runs`);
  }
  await context.close();

  // Each pair in a page of its own, so that each peak is its own.
  for (const { folder, pair, kind } of pairs) {
    const { page, context } = await openPage(browser, site);
    await page.route(`${site.url}inputs/*`, async (route) => {
      const name = new URL(route.request().url()).pathname.split("/").pop();
      await route.fulfill({ body: await readFile(join(folder, name)) });
    });
    await page.evaluate(async (pair) => {
      const load = async (name) => new Uint8Array(await (await fetch(`inputs/${name}`)).arrayBuffer());
      globalThis.pair = { original: await load(`${pair}_a.bin`), modified: await load(`${pair}_b.bin`) };
    }, pair);
    const ready = await rendererPeak();
    const { median, fastest } = await page.evaluate(async ({ rounds, kind }) => {
      const times = [];
      for (let i = 0; i <= rounds; ++i) {
        const start = performance.now();
        const made = await globalThis.kresp.make({
          original: { name: "a.bin", bytes: globalThis.pair.original },
          modified: { name: "b.bin", bytes: globalThis.pair.modified },
          options: { [kind]: true },
        });
        const took = performance.now() - start;
        if (made.status !== 0 || !made.files[`b.${kind}`]) throw new Error(`kresp.make: status ${made.status}`);
        if (i > 0) times.push(took);
      }
      times.sort((a, b) => a - b);
      return { median: times[Math.floor(times.length / 2)], fastest: times[0] };
    }, { rounds, kind });
    const peak = await rendererPeak();
    console.log(`kresp.make --${kind} ${pair}: median ${median.toFixed(2)} ms, fastest ${fastest.toFixed(2)} ms over ${rounds} runs; ` +
                `renderer peak ${peak.toFixed(1)} MiB, ${ready.toFixed(1)} MiB with the pair loaded`);
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}
