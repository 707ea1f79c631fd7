// The digests the page shows for an image, as dump databases list them:
// CRC32, MD5 and SHA-1, each as upper-case hex.

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("").toUpperCase();

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32Update(crc, bytes) {
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

const crc32Hex = (crc) => ((crc ^ 0xffffffff) >>> 0).toString(16).toUpperCase().padStart(8, "0");

export function crc32(bytes) {
  return crc32Hex(crc32Update(0xffffffff, bytes));
}

// MD5 (RFC 1321) over whole 64-byte blocks; the padded tail is a copy.
const md5Shifts = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
const md5Constants = Uint32Array.from({ length: 64 }, (_, i) =>
  Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32));

function md5Blocks(state, view, end) {
  const m = new Uint32Array(16);
  for (let at = 0; at < end; at += 64) {
    for (let i = 0; i < 16; ++i) m[i] = view.getUint32(at + 4 * i, true);
    let a = state[0], b = state[1], c = state[2], d = state[3];
    for (let i = 0; i < 64; ++i) {
      let f, g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const s = md5Shifts[(i >> 4) * 4 + (i % 4)];
      const sum = (a + f + md5Constants[i] + m[g]) | 0;
      a = d;
      d = c;
      c = b;
      b = (b + ((sum << s) | (sum >>> (32 - s)))) | 0;
    }
    state[0] = (state[0] + a) | 0;
    state[1] = (state[1] + b) | 0;
    state[2] = (state[2] + c) | 0;
    state[3] = (state[3] + d) | 0;
  }
}

const md5Start = () => new Int32Array([0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476]);

// The digest from the state after every whole block of bytes.
function md5Finish(state, bytes) {
  const whole = bytes.length - (bytes.length % 64);
  const tail = new Uint8Array(bytes.length % 64 < 56 ? 64 : 128);
  tail.set(bytes.subarray(whole));
  tail[bytes.length - whole] = 0x80;
  const tailView = new DataView(tail.buffer);
  tailView.setUint32(tail.length - 8, (bytes.length * 8) >>> 0, true);
  tailView.setUint32(tail.length - 4, Math.floor(bytes.length / 2 ** 29), true);
  md5Blocks(state, tailView, tail.length);
  return hex(new Uint8Array(state.buffer));
}

export function md5(bytes) {
  const state = md5Start();
  const whole = bytes.length - (bytes.length % 64);
  md5Blocks(state, new DataView(bytes.buffer, bytes.byteOffset, whole), whole);
  return md5Finish(state, bytes);
}

// A part of the work between two chances for the page to draw and react:
// a few milliseconds.
const chunk = 1 << 20;

// CRC32 and MD5 of a large image a part at a time, giving the page its turn
// after each and telling onProgress the share done (0 to 1).
export async function crc32AndMd5(bytes, onProgress) {
  let crc = 0xffffffff;
  const state = md5Start();
  const whole = bytes.length - (bytes.length % 64);
  for (let at = 0; at < bytes.length; at += chunk) {
    const end = Math.min(at + chunk, bytes.length);
    crc = crc32Update(crc, bytes.subarray(at, end));
    const blocksEnd = Math.min(end, whole);
    if (blocksEnd > at) md5Blocks(state, new DataView(bytes.buffer, bytes.byteOffset + at, blocksEnd - at), blocksEnd - at);
    onProgress(end / bytes.length);
    await new Promise((resume) => setTimeout(resume));
  }
  return { crc32: crc32Hex(crc), md5: md5Finish(state, bytes) };
}

// null where the page is no secure context, which has no crypto.subtle.
export async function sha1(bytes) {
  if (!globalThis.crypto?.subtle) return null;
  return hex(new Uint8Array(await crypto.subtle.digest("SHA-1", bytes)));
}
