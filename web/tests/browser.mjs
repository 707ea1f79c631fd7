// Shared by the browser tests and the benchmark: a static server for
// build/web on 127.0.0.1 and Debian's Chromium driven by playwright-core.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const repository = resolve(fileURLToPath(import.meta.url), "../../..");
export const siteDirectory = process.env.KRESP_WEB_DIR ?? join(repository, "build/web");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves a folder, as any static server would; requests for anything
// outside it are refused.
export async function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// A headless Chromium that reaches for nothing by itself; playwright-core
// gives it a new empty profile folder and removes it on close.
export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// A page of the site with globalThis.kresp ready; every request that leaves
// the server fails the caller's checks through the list returned. locale
// is the browser's language, which the page takes for its own.
export async function openPage(browser, site, path = "index.html", { locale = "ja-JP" } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, locale });
  const page = await context.newPage();
  const foreign = [];
  page.on("request", (request) => {
    if (!request.url().startsWith(site.url) && !request.url().startsWith("blob:") &&
        !request.url().startsWith("data:")) {
      foreign.push(request.url());
    }
  });
  await page.goto(site.url + path);
  await page.evaluate(() => globalThis.kresp.ready);
  return { page, context, foreign };
}
