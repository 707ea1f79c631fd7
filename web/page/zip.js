// Reads the files of a .zip archive: its central directory, then each
// entry stored as it is or compressed with deflate, which the browser's
// DecompressionStream unpacks.

export class ZipMethodError extends Error {
  constructor(method) {
    const names = { 1: "Shrink", 6: "Implode", 9: "Deflate64", 12: "bzip2", 14: "LZMA", 93: "Zstandard", 95: "XZ", 98: "PPMd" };
    const methodName = names[method] ?? `${method}`;
    super(`zip method ${methodName} is not supported`);
    this.methodName = methodName;
  }
}

export class ZipEncryptedError extends Error {}

function findEndRecord(view) {
  // The end record is 22 bytes plus a comment of at most 65,535.
  const lowest = Math.max(0, view.byteLength - 22 - 0xffff);
  for (let at = view.byteLength - 22; at >= lowest; --at) {
    if (view.getUint32(at, true) === 0x06054b50) return at;
  }
  throw new Error("no zip archive");
}

function decodeName(bytes, utf8Flag) {
  if (utf8Flag) return new TextDecoder().decode(bytes);
  // Archives made on Japanese systems carry Shift_JIS names without a flag.
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("shift_jis").decode(bytes);
  }
}

// The archive's files (folders left out), in the order of its directory.
export function listZip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndRecord(view);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = [];
  for (let i = 0; i < count; ++i) {
    if (view.getUint32(at, true) !== 0x02014b50) throw new Error("damaged zip directory");
    const flags = view.getUint16(at + 8, true);
    const nameLength = view.getUint16(at + 28, true);
    const name = decodeName(bytes.subarray(at + 46, at + 46 + nameLength), flags & 0x800);
    const entry = {
      name,
      method: view.getUint16(at + 10, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      headerOffset: view.getUint32(at + 42, true),
      encrypted: (flags & 1) !== 0,
    };
    if (!name.endsWith("/")) entries.push(entry);
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return entries;
}

export async function extractZipEntry(bytes, entry) {
  if (entry.encrypted) throw new ZipEncryptedError("encrypted zip entry");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const header = entry.headerOffset;
  if (view.getUint32(header, true) !== 0x04034b50) throw new Error("damaged zip entry");
  const start = header + 30 + view.getUint16(header + 26, true) + view.getUint16(header + 28, true);
  const data = bytes.subarray(start, start + entry.compressedSize);
  if (entry.method === 0) return data.slice();
  if (entry.method !== 8) throw new ZipMethodError(entry.method);
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  const unpacked = new Uint8Array(await new Response(stream).arrayBuffer());
  if (unpacked.length !== entry.size) throw new Error("damaged zip entry");
  return unpacked;
}
