// What kresp.run promises beyond the end-to-end cases: every call starts
// from a fresh directory, a call that fails leaves the next unaffected, and
// a run that wanted an answer says where. What kresp.make adds to the
// maker's own cases: the files it writes match the native kresp-make's for
// the same images and options, and the script makes the modified image.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, openPage, repository, serve, siteDirectory } from "./browser.mjs";
import { bps, ips, ups } from "./patches.mjs";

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

describe("patch files in the script's place", () => {
  const source = Buffer.from("HELLO, cartridge!");
  const target = Buffer.from("HEzzO, cartridge!");

  test("patchFormat knows IPS, BPS and UPS by content, whatever the name; scripts are null", async () => {
    const files = {
      "fix.txt": ips(2, [0x7a, 0x7a]),
      "fix.kresp": bps(source, target),
      "fix.bin": ups(source, target),
      // A title line is a script's, and so is a damaged IPS file.
      "notes.ips": Buffer.from("PATCH notes\n\\exor 0 1\n"),
      "cut.ips": ips(2, [0x7a, 0x7a]).subarray(0, 12),
    };
    const formats = await page.evaluate(async (files) => Object.fromEntries(await Promise.all(
      Object.entries(files).map(async ([name, bytes]) => [name, await globalThis.kresp.patchFormat(new Uint8Array(bytes))]))),
    Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, [...bytes]])));
    assert.deepEqual(formats, { "fix.txt": "ips", "fix.kresp": "bps", "fix.bin": "ups", "notes.ips": null, "cut.ips": null });
  });

  test("run applies each as the command line does, and refuses one whose source differs when told no", async () => {
    const patches = { "p.ips": ips(2, [0x7a, 0x7a]), "p.bps": bps(source, target), "p.ups": ups(source, target) };
    const results = await page.evaluate(async ({ source, patches }) => {
      const outcomes = [];
      for (const [name, bytes] of Object.entries(patches)) {
        for (const image of [source, [...source].reverse()]) {
          const result = await globalThis.kresp.run({
            args: ["game.bin", name, "out.bin"],
            files: { "game.bin": new Uint8Array(image), [name]: new Uint8Array(bytes) },
            input: new TextEncoder().encode("n\n"),
          });
          const out = result.files["out.bin"];
          outcomes.push([name, result.status, out ? new TextDecoder().decode(out) : null, result.outcome.message]);
        }
      }
      return outcomes;
    }, { source: [...source], patches: Object.fromEntries(Object.entries(patches).map(([n, b]) => [n, [...b]])) });
    const reversed = [...source].reverse();
    const ipsOnReversed = Buffer.from(reversed);
    ipsOnReversed.write("zz", 2);
    assert.deepEqual(results, [
      ["p.ips", 0, target.toString(), null],
      ["p.ips", 0, ipsOnReversed.toString(), null],
      ["p.bps", 0, target.toString(), null],
      ["p.bps", 1, null, "kStoppedByUser"],
      ["p.ups", 0, target.toString(), null],
      ["p.ups", 1, null, "kStoppedByUser"],
    ]);
  });
});

describe("kresp.messages", () => {
  test("every text of the patcher with its id, Japanese beside English, as messages.txt has them", async () => {
    const pairs = await page.evaluate(() => globalThis.kresp.messages());
    const table = await readFile(join(repository, "patcher/messages.txt"), "utf8");
    const unescaped = (text) => text.replace(/\\(n|\\)/g, (_, c) => (c === "n" ? "\n" : "\\"));
    const entries = [...table.matchAll(/^(k\w+) (.*)\nen (.*)$/gm)]
      .map(([, id, ja, en]) => ({ id, ja: unescaped(ja), en: unescaped(en) }));
    assert.equal(pairs.length, entries.length);
    assert.deepEqual(pairs, entries);
  });
});

describe("kresp.namedFiles", () => {
  test("the files a script names, read and found among the given names as a run does", async () => {
    const named = await page.evaluate(async () => {
      const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
      // "表 名.ips" in Shift_JIS (the second byte of 表 is a backslash):
      // the rest of the line, blank and all.
      const script = bytes("\\include Inc/Part.KRESP\r\n\\ips_o \x95\x5c \x96\xbc.IPS\n" +
        "\\write_o Logo.bin 10 -1\n\\ips_o none.ips\n\\comment \\ips_o not.ips\n \\include x.kresp\n");
      const found = await globalThis.kresp.namedFiles(script, ["Inc/part.kresp", "表 名.ips", "LOGO.BIN", "x.kresp"]);
      return found.map(({ include, bytes, name, file }) =>
        ({ include, hex: [...bytes].map((b) => b.toString(16).padStart(2, "0")).join(""), name, file }));
    });
    assert.deepEqual(named, [
      { include: true, hex: "696e632f706172742e6b72657370", name: "inc/part.kresp", file: "Inc/part.kresp" },
      { include: false, hex: "955c2096bc2e697073", name: "表 名.ips", file: "表 名.ips" },
      { include: false, hex: "6c6f676f2e62696e", name: "logo.bin", file: "LOGO.BIN" },
      { include: false, hex: "6e6f6e652e697073", name: "none.ips", file: null },
    ]);
  });
});

describe("kresp.expectedCheckValues", () => {
  test("the values \\hash_pre lines expect, read as the patcher reads them", async () => {
    const values = await page.evaluate(() => globalThis.kresp.expectedCheckValues(new TextEncoder().encode(
      "\\hash_pre a1285d\r\n\\HASH_PRE 0x7f\n\\hash_pre -1\n\\hash_pre 123456789\n\\hash_res 111111\n" +
      "\\hash_pre zz\n\\comment \\hash_pre 222222\n \\hash_pre 333333\n")));
    assert.deepEqual(values, ["A1285D", "00007F", "FFFFFFFF", "23456789"]);
  });
});

describe("kresp.verdict", () => {
  // A script made from an iNES image by the page's own maker, then images the
  // player may have instead of its original.
  test("the identity of an image against what the script expects, with the reason", async () => {
    const verdicts = await page.evaluate(async () => {
      const { kresp } = globalThis;
      const original = new Uint8Array(4112);
      original.set([0x4e, 0x45, 0x53, 0x1a, 1, 0]);
      for (let i = 16; i < original.length; ++i) original[i] = (i * 37) & 0xff;
      const modified = original.slice();
      modified.set([1, 2, 3], 100);
      const made = await kresp.make({ original: { name: "Velmo (J).nes", bytes: original },
        modified: { name: "fix.nes", bytes: modified } });
      const script = made.files["fix.kresp"] ?? Object.values(made.files)[0];
      const nes2 = original.slice();
      nes2[7] = 8;
      const images = [original, modified, original.slice(16), nes2, original.slice(0, 4000), original.slice(0, 4111)];
      const found = [];
      for (const image of images) found.push(await kresp.verdict(image, script));
      return found;
    });
    assert.deepEqual(verdicts.map((v) => [v.verdict, v.reason]), [
      ["matches", "kDiagMatches"], ["already-patched", "kDiagAlreadyPatched"],
      ["header-missing", "kDiagHeaderMissing"], ["header-only", "kDiagHeaderReplaced"],
      ["cut-short", "kDiagCutShort"], ["cut-short", "kDiagCutShort"]]);
    assert.equal(verdicts[4].sizeDifference, 112);
    assert.equal(verdicts[4].expected.name, "Velmo (J).nes");
    assert.equal(verdicts[4].expected.size, 4112);
    assert.equal(verdicts[4].found.size, 4000);
    assert.match(verdicts[4].found.sha1, /^[0-9a-f]{40}$/);
  });
});

describe("argument checks", () => {
  // Each call as text evaluated in the page, and the TypeError's message it
  // must throw.
  const refused = [
    ["kresp.run(\"t.bin\")", /^kresp\.run: the options must be an object, not a string$/],
    ["kresp.run({ args: \"t.bin s.kresp o.bin\" })", /^kresp\.run: args must be an array of strings, not a string$/],
    ["kresp.run({ args: [\"t.bin\", 1] })", /^kresp\.run: args\[1\] must be a string, not a number$/],
    ["kresp.run({ args, files: { \"t.bin\": \"abc\", \"s.kresp\": \"\\\\exor 0 1\\n\" } })",
      /^kresp\.run: files\["t\.bin"\] must be a Uint8Array, another typed array, a DataView, an ArrayBuffer or a Blob, not a string$/],
    ["kresp.run({ args, files: [] })", /^kresp\.run: files must be an object, not an array$/],
    ["kresp.run({ args, files: new Map([[\"t.bin\", image]]) })", /^kresp\.run: files must be an object, not a Map$/],
    ["kresp.run({ args, file: {} })", /^kresp\.run: the options has unknown key "file": only "args", "files", "input", "directories" are read$/],
    ["kresp.runMake({ args, inputs: image, dirs: [] })", /^kresp\.runMake: the options has unknown keys "inputs", "dirs": only/],
    ["kresp.run({ args, input: \"y\\n\" })", /^kresp\.run: input must be a Uint8Array, .* not a string$/],
    ["kresp.run({ args, directories: \"sub\" })", /^kresp\.run: directories must be an array of strings, not a string$/],
    ["kresp.runMake({ args: [null] })", /^kresp\.runMake: args\[0\] must be a string, not null$/],
    ["kresp.make({ original })", /^kresp\.make: modified is missing: it must be an object$/],
    ["kresp.make({ original, modified: { bytes: image } })", /^kresp\.make: modified\.name is missing: it must be a non-empty string$/],
    ["kresp.make({ original, modified: { name: \"m.nes\", bytes: [1, 2] } })", /^kresp\.make: modified\.bytes must be .* not an array$/],
    ["kresp.make({ original, modified, options: { comments: \"hello\" } })",
      /^kresp\.make: options\.comments must be an array of strings, not a string$/],
    ["kresp.make({ original, modified, options: { ips: 1 } })", /^kresp\.make: options\.ips must be true, false or a non-empty string, not a number$/],
    ["kresp.make({ original, modified, options: { script: \"\" } })", /^kresp\.make: options\.script must be a non-empty string, not an empty string$/],
    ["kresp.make({ original, modified, options: { ipss: true } })",
      /^kresp\.make: options has unknown key "ipss": only "script", "ips", "bps", "comments" are read$/],
    ["kresp.make({ original, modified, options: { bps: \"\" } })", /^kresp\.make: options\.bps must be true, false or a non-empty string, not an empty string$/],
    ["kresp.make({ original, modified, option: {} })", /^kresp\.make: the argument has unknown key "option"/],
    ["kresp.make({ original: { name: \"o.nes\", data: image }, modified })", /^kresp\.make: original has unknown key "data"/],
    ["kresp.withExtension(5, \".ips\")", /^kresp\.withExtension: name must be a string, not a number$/],
    ["kresp.withExtension(\"a.nes\")", /^kresp\.withExtension: extension is missing: it must be a string$/],
    ["kresp.checkValue(\"abc\")", /^kresp\.checkValue: the image must be .* not a string$/],
    ["kresp.digests(7)", /^kresp\.digests: the image must be .* not a number$/],
    ["kresp.namedFiles(\"\\\\include a\")", /^kresp\.namedFiles: the script must be .* not a string$/],
    ["kresp.expectedCheckValues(\"\\\\hash_pre 1\")", /^kresp\.expectedCheckValues: the script must be .* not a string$/],
    ["kresp.namedFiles(image, \"a.bin\")", /^kresp\.namedFiles: names must be an array of strings, not a string$/],
  ];
  test("wrong types and missing fields are a TypeError that says which", async () => {
    const errors = await page.evaluate(async (calls) => {
      const args = ["t.bin", "s.kresp", "o.bin"];
      const image = new Uint8Array(40);
      const original = { name: "o.nes", bytes: image };
      const modified = { name: "m.nes", bytes: image };
      const { kresp } = globalThis;
      const results = [];
      for (const call of calls) {
        try {
          await eval(call);
          results.push("resolved");
        } catch (error) {
          results.push(`${error.constructor.name}: ${error.message}`);
        }
      }
      return results;
    }, refused.map(([call]) => call));
    refused.forEach(([call, message], i) => {
      assert.match(errors[i], /^TypeError: /, call);
      assert.match(errors[i].replace(/^TypeError: /, ""), message, call);
    });
  });

  test("an ArrayBuffer, any typed array, a DataView and a Blob are bytes as a Uint8Array is", async () => {
    const outputs = await page.evaluate(async () => {
      const image = new TextEncoder().encode("abcdefghijklmnopqrst");
      const script = new TextEncoder().encode("\\exor 0 2\n");
      const forms = {
        Uint8Array: (bytes) => bytes,
        ArrayBuffer: (bytes) => bytes.slice().buffer,
        Int16Array: (bytes) => new Int16Array(bytes.slice().buffer),
        DataView: (bytes) => new DataView(bytes.slice().buffer),
        "a view inside a larger buffer": (bytes) => {
          const larger = new Uint8Array(bytes.length + 4);
          larger.set(bytes, 2);
          return larger.subarray(2, 2 + bytes.length);
        },
        Blob: (bytes) => new Blob([bytes]),
      };
      const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
      const results = {};
      for (const [name, form] of Object.entries(forms)) {
        const run = await globalThis.kresp.run({
          args: ["t.bin", "s.kresp", "o.bin"],
          files: { "t.bin": form(image), "s.kresp": form(script) },
        });
        const made = await globalThis.kresp.make({
          original: { name: "t.bin", bytes: form(image) },
          modified: { name: "m.bin", bytes: form(new TextEncoder().encode("abcdefghijklmnopqrsX")) },
        });
        results[name] = [run.status, toHex(run.files["o.bin"]), made.status, await globalThis.kresp.checkValue(form(image))];
      }
      return results;
    });
    const patched = Buffer.from("abcdefghijklmnopqrst");
    patched[0] ^= 0xff;
    patched[1] ^= 0xff;
    assert.notEqual(outputs.Uint8Array[3], "000000");
    const expected = [0, patched.toString("hex"), 0, outputs.Uint8Array[3]];
    for (const [name, output] of Object.entries(outputs)) assert.deepEqual(output, expected, name);
  });

  test("every call copies the caller's arrays and leaves them whole", async () => {
    const kept = await page.evaluate(async () => {
      const encoder = new TextEncoder();
      const larger = new Uint8Array(24).fill(7);
      larger.set(encoder.encode("abcdefghijklmnopqrst"), 2);
      const image = larger.subarray(2, 22);
      const script = encoder.encode("\\exor 0 2\n");
      const modified = encoder.encode("abcdefghijklmnopqrsX");
      const input = encoder.encode("y\n");
      await globalThis.kresp.run({ args: ["t.bin", "s.kresp", "o.bin"], files: { "t.bin": image, "s.kresp": script }, input });
      await globalThis.kresp.make({ original: { name: "t.bin", bytes: image }, modified: { name: "m.bin", bytes: modified } });
      await globalThis.kresp.digests(image);
      await globalThis.kresp.checkValue(modified);
      const decoder = new TextDecoder();
      return [larger.buffer.byteLength, decoder.decode(larger), decoder.decode(script), decoder.decode(modified), decoder.decode(input)];
    });
    assert.deepEqual(kept, [24, "\x07\x07abcdefghijklmnopqrst\x07\x07", "\\exor 0 2\n", "abcdefghijklmnopqrsX", "y\n"]);
  });
});

const krespMake = process.env.KRESP_MAKE;

// What a native program prints (standard output and standard error apart)
// and writes in a folder holding the given files, with the given arguments,
// its messages in language.
async function nativeProgram(program, files, args, language) {
  const folder = await mkdtemp(join(tmpdir(), "kresp-native-"));
  try {
    for (const [name, bytes] of Object.entries(files)) await writeFile(join(folder, name), bytes);
    // The page speaks Japanese in Shift_JIS, as the native one does in the C locale.
    const env = { ...process.env, LC_ALL: "C", KRESP_LANG: language };
    const { stdout, stderr, status } = spawnSync(program, args, { cwd: folder, env });
    const written = {};
    for (const name of await readdir(folder)) {
      if (!(name in files)) written[name] = (await readFile(join(folder, name))).toString("hex");
    }
    return { stdout, stderr, status, files: written };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// What the native kresp-make prints and writes. Its results and
// diagnostics, which the page shows as one stream, one after the other:
// these runs print only one kind.
async function nativeMake(files, args) {
  const { stdout, stderr, status, files: written } = await nativeProgram(krespMake, files, args, "ja");
  return { stdout: Buffer.concat([stdout, stderr]).toString("hex"), status, files: written };
}

// kresp.make in the page, its files as hex, then each made script run
// through kresp.run on the original; what that run wrote as hex.
function makeInPage(original, modified, options) {
  return page.evaluate(async ({ original, modified, options }) => {
    const fromHex = (hex) => Uint8Array.from(hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
    const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    const made = await globalThis.kresp.make({
      original: { name: original.name, bytes: fromHex(original.hex) },
      modified: { name: modified.name, bytes: fromHex(modified.hex) },
      options,
    });
    const files = Object.fromEntries(Object.entries(made.files).map(([name, bytes]) => [name, toHex(bytes)]));
    const applied = {};
    // kresp takes a BPS file in a script's place too.
    for (const script of Object.keys(made.files).filter((name) => /\.(kresp|bps)$/.test(name))) {
      const run = await globalThis.kresp.run({
        args: ["image.bin", script, "out.bin"],
        files: { ...made.files, "image.bin": fromHex(original.hex) },
      });
      applied[script] = run.files["out.bin"] && toHex(run.files["out.bin"]);
    }
    return { stdout: toHex(made.stdout), status: made.status, files, applied };
  }, { original, modified, options });
}

describe("kresp.make", () => {
  // A 40 KiB original; the modified one has changes spread over it and
  // grows by 300 bytes.
  const original = Buffer.alloc(40 << 10);
  for (let i = 0; i < original.length; ++i) original[i] = (i * 7) & 0xff;
  const modified = Buffer.concat([original, Buffer.alloc(300, 0x5a)]);
  for (const at of [16, 17, 4000, 30000]) modified[at] ^= 0x81;
  const image = (name, bytes) => ({ name, hex: bytes.toString("hex") });

  const shapes = [
    { name: "an inline script by default", options: {},
      args: ["--", "game.nes", "game_fixed.nes", "game_fixed.kresp"] },
    { name: "an IPS file and comments", options: { ips: true, comments: ["日本語の説明", "second"] },
      args: ["--ips", "game_fixed.ips", "--comment", "日本語の説明", "--comment", "second",
        "--", "game.nes", "game_fixed.nes", "game_fixed.kresp"] },
    { name: "names of the caller's choice", options: { script: "Fix.kresp", ips: "fix.ips" },
      args: ["--ips", "fix.ips", "--", "game.nes", "game_fixed.nes", "Fix.kresp"] },
    { name: "a BPS file and a comment", options: { bps: true, comments: ["fixes the title"] },
      args: ["--bps", "game_fixed.bps", "--comment", "fixes the title", "--", "game.nes", "game_fixed.nes", "game_fixed.kresp"] },
    { name: "a BPS file of the caller's naming", options: { bps: "fix.bps" },
      args: ["--bps", "fix.bps", "--", "game.nes", "game_fixed.nes", "game_fixed.kresp"] },
  ];
  for (const shape of shapes) {
    test(`${shape.name}: the native kresp-make's files, and a script that makes the modified image`, async () => {
      const inputs = { "game.nes": original, "game_fixed.nes": modified };
      const native = await nativeMake(inputs, shape.args);
      assert.equal(native.status, 0);
      const made = await makeInPage(image("game.nes", original), image("game_fixed.nes", modified), shape.options);
      assert.deepEqual({ stdout: made.stdout, status: made.status, files: made.files }, native);
      const applying = Object.keys(made.files).filter((name) => /\.(kresp|bps)$/.test(name));
      assert.deepEqual(made.applied, Object.fromEntries(applying.map((name) => [name, modified.toString("hex")])));
    });
  }

  test("two images of one name keep it in the script's header", async () => {
    const made = await makeInPage(image("game.nes", original), image("game.nes", modified), {});
    assert.equal(made.status, 0);
    assert.deepEqual(Object.keys(made.files), ["game.kresp"]);
    const header = new TextDecoder("shift_jis").decode(Buffer.from(made.files["game.kresp"], "hex"));
    assert.match(header, /元のファイル：game\.nes\r\n.*\r\n.*\r\n変更後のファイル：game\.nes\r\n/s);
    assert.deepEqual(made.applied, { "game.kresp": modified.toString("hex") });
  });

  test("a refused make writes nothing and says why, as the native one", async () => {
    const shorter = original.subarray(0, 100);
    const native = await nativeMake({ "game.nes": original, "short.nes": shorter },
      ["--", "game.nes", "short.nes", "short.kresp"]);
    assert.equal(native.status, 1);
    const made = await makeInPage(image("game.nes", original), image("short.nes", shorter), {});
    assert.deepEqual({ stdout: made.stdout, status: made.status, files: made.files }, native);
    assert.deepEqual(made.files, {});
  });
});

describe("English output", () => {
  // The native programs stand side by side in one build folder.
  const programs = { run: join(dirname(krespMake), "kresp"), runMake: krespMake };
  const original = Buffer.from("abcdefghijklmnopqrstuvwxyz");
  const cases = [
    { name: "a patch that writes", call: "run", args: ["t.bin", "s.kresp", "o.bin"],
      files: { "t.bin": original, "s.kresp": Buffer.from("\\exor 0 1\n") } },
    { name: "a refused patch, with its details", call: "run", args: ["t.bin", "s.kresp", "o.bin"],
      files: { "t.bin": original, "s.kresp": Buffer.from("\\exor 0 1\n\\write_o missing.bin 0 -1\n") } },
    { name: "a made script", call: "runMake", args: ["--", "t.bin", "m.bin", "m.kresp"],
      files: { "t.bin": original, "m.bin": Buffer.concat([original, Buffer.from("!")]) } },
    { name: "a refused make", call: "runMake", args: ["--", "t.bin", "m.bin", "m.kresp"],
      files: { "t.bin": original, "m.bin": original.subarray(0, 3) } },
  ];
  for (const c of cases) {
    test(`${c.name}: the native program's output with KRESP_LANG=en, beside the Japanese`, async () => {
      const english = await nativeProgram(programs[c.call], c.files, c.args, "en");
      const japanese = await nativeProgram(programs[c.call], c.files, c.args, "ja");
      const shown = await page.evaluate(async ({ call, args, files }) => {
        const fromHex = (hex) => Uint8Array.from(hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
        const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
        const result = await globalThis.kresp[call]({
          args, files: Object.fromEntries(Object.entries(files).map(([name, hex]) => [name, fromHex(hex)])),
        });
        return [toHex(result.stdout) + toHex(result.stderr), toHex(result.stdoutEnglish) + toHex(result.stderrEnglish)];
      }, { call: c.call, args: c.args, files: Object.fromEntries(Object.entries(c.files).map(([n, b]) => [n, b.toString("hex")])) });
      // The maker keeps its diagnostics apart from its results where the page
      // shows them as one stream; the details follow both either way.
      const hex = ({ stdout, stderr }) => Buffer.concat([stdout, stderr]).toString("hex");
      assert.deepEqual(shown, [hex(japanese), hex(english)]);
      assert.notEqual(hex(english), hex(japanese));
    });
  }
});

// Shift_JIS length of a text of ASCII and two-byte characters.
function shiftJisLength(text) {
  return [...text].reduce((n, c) => n + (c.charCodeAt(0) < 0x80 ? 1 : 2), 0);
}
