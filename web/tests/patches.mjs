// Small IPS, BPS and UPS files for the page's and the API's tests, written
// from the formats alone.
import { crc32 } from "node:zlib";

// The formats' numbers: seven bits a byte, the top bit ending the number.
function number(value) {
  const bytes = [];
  for (;;) {
    const low = value & 0x7f;
    value = Math.floor(value / 128);
    if (value === 0) return [...bytes, 0x80 | low];
    bytes.push(low);
    --value;
  }
}

function littleEndian(value) {
  return [0, 8, 16, 24].map((shift) => (value >>> shift) & 0xff);
}

// Both files' CRC-32s, then the patch's own over all before it.
function withTrailer(body, source, target) {
  const bytes = Buffer.from([...body, ...littleEndian(crc32(source)), ...littleEndian(crc32(target))]);
  return Buffer.concat([bytes, Buffer.from(littleEndian(crc32(bytes)))]);
}

// A BPS patch that reads the whole target from the patch.
export function bps(source, target) {
  const action = number(((target.length - 1) * 4) + 1);
  return withTrailer(
    [..."BPS1"].map((c) => c.charCodeAt(0)).concat(number(source.length), number(target.length), number(0),
      action, [...target]),
    source, target);
}

// A UPS patch of one hunk between two files of one length whose differing
// bytes stand together.
export function ups(source, target) {
  const hunk = [...target].map((byte, i) => byte ^ source[i]);
  const first = hunk.findIndex((x) => x !== 0);
  const last = hunk.findLastIndex((x) => x !== 0);
  return withTrailer(
    [..."UPS1"].map((c) => c.charCodeAt(0)).concat(number(source.length), number(target.length), number(first),
      hunk.slice(first, last + 1), [0]),
    source, target);
}

// An IPS patch of one record of the given bytes at offset.
export function ips(offset, bytes) {
  return Buffer.concat([Buffer.from("PATCH"),
    Buffer.from([offset >> 16, (offset >> 8) & 0xff, offset & 0xff, bytes.length >> 8, bytes.length & 0xff]),
    Buffer.from(bytes), Buffer.from("EOF")]);
}
