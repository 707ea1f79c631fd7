// Times kresp.run in headless Chromium on the inputs of bench/make_inputs.cc:
// the 16 MiB image with the 60,000-record IPS patch, and with an empty
// script (loading and returning the files only), and the floor that any
// result pays: a new 16 MiB array filled with the image, as the output is.
// bench/README.md shows how to run it beside the native in-process figure.
//
//   node web/bench.mjs INPUT_DIR ROUNDS
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launch, openPage, serve, siteDirectory } from "./tests/browser.mjs";

const [inputDirectory, roundsText = "20"] = process.argv.slice(2);
const rounds = Number(roundsText);
const inputs = ["image16.bin", "ips_1.ips", "ips_1.kresp"];

const site = await serve(siteDirectory);
const browser = await launch();
try {
  const { page } = await openPage(browser, site);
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
} finally {
  await browser.close();
  await site.close();
}
