// A stored (uncompressed) zip writer: one pass, every length known before a byte is written,
// into one buffer or a part at a time.

/** One file of an archive: its path inside the archive and its text. */
export interface ZipFile {
  readonly path: string;
  readonly content: string;
}

/** The largest archive the shell accepts; larger ones are refused before they are built. */
export const ZIP_SIZE_LIMIT = 268_435_456;

/** Thrown by `buildZip` when the archive would pass its size limit. */
export class ZipTooLarge extends Error {
  override readonly name = "ZipTooLarge";
  constructor(readonly size: number, readonly limit: number) {
    super(`the archive would take ${size} bytes, more than ${limit}`);
  }
}

// The zip CRC's 256-entry table, then seven more derived from it, so the CRC can take eight
// bytes a step (slicing by eight): about three times as fast as a byte a step, the same value.
let crcTables: Int32Array | null = null;

function tables(): Int32Array {
  if (crcTables) return crcTables;
  const t = new Int32Array(256 * 8);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  for (let n = 0; n < 256; n++) {
    let c = t[n]!;
    for (let k = 1; k < 8; k++) {
      c = t[c & 0xff]! ^ (c >>> 8);
      t[k * 256 + n] = c;
    }
  }
  crcTables = t;
  return t;
}

/** The CRC-32 of zip over the bytes. */
export function crc32(bytes: Uint8Array): number {
  const t = tables();
  const n = bytes.length;
  let c = -1;
  let i = 0;
  for (const end = n - 7; i < end; i += 8) {
    const a = c ^ (bytes[i]! | (bytes[i + 1]! << 8) | (bytes[i + 2]! << 16) | (bytes[i + 3]! << 24));
    c =
      t[1792 + (a & 0xff)]! ^
      t[1536 + ((a >>> 8) & 0xff)]! ^
      t[1280 + ((a >>> 16) & 0xff)]! ^
      t[1024 + (a >>> 24)]! ^
      t[768 + bytes[i + 4]!]! ^
      t[512 + bytes[i + 5]!]! ^
      t[256 + bytes[i + 6]!]! ^
      t[bytes[i + 7]!]!;
  }
  for (; i < n; i++) c = t[(c ^ bytes[i]!) & 0xff]! ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

/** The DOS time and date of a local clock value; the year is clamped to what the format holds. */
export function dosDateTime(date: Date): { time: number; date: number } {
  const year = Math.min(2107, Math.max(1980, date.getFullYear()));
  return {
    time: date.getHours() * 2048 + date.getMinutes() * 32 + Math.floor(date.getSeconds() / 2),
    date: (year - 1980) * 512 + (date.getMonth() + 1) * 32 + date.getDate(),
  };
}

// The engine's own scan answers most texts (plain ASCII) far faster than a loop over them.
const asciiOnly = /^[\x00-\x7f]*$/;

/** The UTF-8 length of a string as TextEncoder writes it (a lone surrogate becomes U+FFFD). */
export function utf8Length(text: string): number {
  if (asciiOnly.test(text)) return text.length;
  let length = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) length += 1;
    else if (c < 0x800) length += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        length += 4;
        i++;
      } else length += 3;
    } else length += 3;
  }
  return length;
}

const localHeader = 30;
const centralHeader = 46;
const endRecord = 22;
const zip64End = 56;
const zip64Locator = 20;
// The end record's counts are 16-bit; past them the ZIP64 records carry the real ones.
const maxPlainEntries = 0xffff;
// Unix (3) in the high byte: with MS-DOS, Info-ZIP's unzip re-decodes UTF-8 names as a DOS code page.
const madeBy = 0x0314;
const madeBy64 = 0x032d;
const fileMode = 0o100644 * 0x10000;

/** How a set of files lies out in an archive: every length, fixed before a byte is written. */
interface ZipLayout {
  readonly nameLengths: readonly number[];
  readonly contentLengths: readonly number[];
  /** All local headers, names and contents. */
  readonly local: number;
  /** All central headers and names. */
  readonly central: number;
  readonly wide: boolean;
  readonly size: number;
}

function layoutOf(files: readonly ZipFile[], limit: number): ZipLayout {
  const count = files.length;
  const nameLengths = new Array<number>(count);
  const contentLengths = new Array<number>(count);
  let local = 0;
  let central = 0;
  for (let i = 0; i < count; i++) {
    const file = files[i]!;
    const name = utf8Length(file.path);
    const content = utf8Length(file.content);
    nameLengths[i] = name;
    contentLengths[i] = content;
    local += localHeader + name + content;
    central += centralHeader + name;
  }
  const wide = count > maxPlainEntries;
  const size = local + central + (wide ? zip64End + zip64Locator : 0) + endRecord;
  if (size > limit) throw new ZipTooLarge(size, limit);
  return { nameLengths, contentLengths, local, central, wide, size };
}

/** The part size of `zipParts`: small beside an archive, large enough that each part costs the
 *  shell's bridge one request. */
export const ZIP_PART_SIZE = 3 * 1024 * 1024;

/** An archive written a part at a time, its size known before the first part. */
export interface ZipParts extends Iterable<Uint8Array> {
  readonly byteLength: number;
}

/**
 * The archive of `buildZip`, byte for byte, as consecutive parts of about `partSize` bytes (an
 * entry larger than that comes whole, in a part of its own). Each part is made when it is asked
 * for, so the whole archive never lies in memory at once. Throws `ZipTooLarge` at once, before
 * any part, when it would pass `limit` bytes.
 */
export function zipParts(files: readonly ZipFile[], date: Date, partSize: number = ZIP_PART_SIZE, limit: number = ZIP_SIZE_LIMIT): ZipParts {
  const layout = layoutOf(files, limit);
  return { byteLength: layout.size, [Symbol.iterator]: () => writeParts(files, date, layout, partSize) };
}

/**
 * The archive of the files, stored, with UTF-8 names, every entry stamped with `date`.
 * Throws `ZipTooLarge` before allocating when it would pass `limit` bytes.
 */
export function buildZip(files: readonly ZipFile[], date: Date, limit: number = ZIP_SIZE_LIMIT): Uint8Array {
  const layout = layoutOf(files, limit);
  // One part as large as the archive: the single buffer it is written into.
  const [whole] = writeParts(files, date, layout, layout.size);
  return whole!;
}

function* writeParts(files: readonly ZipFile[], date: Date, layout: ZipLayout, partSize: number): Generator<Uint8Array, void, undefined> {
  const { nameLengths, contentLengths, local, central, wide, size } = layout;
  const count = files.length;
  const encoder = new TextEncoder();
  const { time, date: day } = dosDateTime(date);
  const crcs = new Array<number>(count);
  const offsets = new Array<number>(count);
  // The part being written: `out` from 0 to `at`; `done` bytes of the archive went before it.
  let out = new Uint8Array(0);
  let view = new DataView(out.buffer);
  let at = 0;
  let done = 0;
  // Room for `need` more bytes in one piece: else the part so far is handed out and the next
  // begins, never larger than what is left of the archive.
  const fresh = (need: number) => {
    done += at;
    out = new Uint8Array(Math.max(need, Math.min(partSize, size - done)));
    view = new DataView(out.buffer);
    at = 0;
  };
  for (let i = 0; i < count; i++) {
    const file = files[i]!;
    const name = nameLengths[i]!;
    const length = contentLengths[i]!;
    const need = localHeader + name + length;
    if (at + need > out.length) {
      if (at > 0) yield out.subarray(0, at);
      fresh(need);
    }
    offsets[i] = done + at;
    encoder.encodeInto(file.path, out.subarray(at + localHeader, at + localHeader + name));
    const start = at + localHeader + name;
    encoder.encodeInto(file.content, out.subarray(start, start + length));
    const crc = crc32(out.subarray(start, start + length));
    crcs[i] = crc;
    view.setUint32(at, 0x04034b50, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 0x0800, true);
    view.setUint16(at + 8, 0, true);
    view.setUint16(at + 10, time, true);
    view.setUint16(at + 12, day, true);
    view.setUint32(at + 14, crc, true);
    view.setUint32(at + 18, length, true);
    view.setUint32(at + 22, length, true);
    view.setUint16(at + 26, name, true);
    view.setUint16(at + 28, 0, true);
    at = start + length;
  }
  for (let i = 0; i < count; i++) {
    const name = nameLengths[i]!;
    const length = contentLengths[i]!;
    if (at + centralHeader + name > out.length) {
      if (at > 0) yield out.subarray(0, at);
      fresh(centralHeader + name);
    }
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, madeBy, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 8, 0x0800, true);
    view.setUint16(at + 10, 0, true);
    view.setUint16(at + 12, time, true);
    view.setUint16(at + 14, day, true);
    view.setUint32(at + 16, crcs[i]!, true);
    view.setUint32(at + 20, length, true);
    view.setUint32(at + 24, length, true);
    view.setUint16(at + 28, name, true);
    // Extra length, comment length, disk and internal attributes stay 0.
    view.setUint32(at + 38, fileMode, true);
    view.setUint32(at + 42, offsets[i]!, true);
    encoder.encodeInto(files[i]!.path, out.subarray(at + centralHeader, at + centralHeader + name));
    at += centralHeader + name;
  }
  const tail = (wide ? zip64End + zip64Locator : 0) + endRecord;
  if (at + tail > out.length) {
    if (at > 0) yield out.subarray(0, at);
    fresh(tail);
  }
  if (wide) {
    const record = done + at;
    view.setUint32(at, 0x06064b50, true);
    view.setBigUint64(at + 4, BigInt(zip64End - 12), true);
    view.setUint16(at + 12, madeBy64, true);
    view.setUint16(at + 14, 45, true);
    // Disk numbers (16..23) stay 0.
    view.setBigUint64(at + 24, BigInt(count), true);
    view.setBigUint64(at + 32, BigInt(count), true);
    view.setBigUint64(at + 40, BigInt(central), true);
    view.setBigUint64(at + 48, BigInt(local), true);
    at += zip64End;
    view.setUint32(at, 0x07064b50, true);
    view.setUint32(at + 4, 0, true);
    view.setBigUint64(at + 8, BigInt(record), true);
    view.setUint32(at + 16, 1, true);
    at += zip64Locator;
  }
  const shown = wide ? 0xffff : count;
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, shown, true);
  view.setUint16(at + 10, shown, true);
  view.setUint32(at + 12, central, true);
  view.setUint32(at + 16, local, true);
  at += endRecord;
  yield at === out.length ? out : out.subarray(0, at);
}
