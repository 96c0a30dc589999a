// Draws the application icon and writes every size the manifest lists into manifest/icons.
// Run by hand when the artwork changes: node manifest/tools/make-icons.mjs
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "./png.mjs";

const iconsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "icons");

// Coverage of one point in the unit square: a rounded tile with a folded page on it.
function sample(u, v) {
  const inRoundedRect = (x0, y0, x1, y1, r) => {
    const cx = Math.min(Math.max(u, x0 + r), x1 - r);
    const cy = Math.min(Math.max(v, y0 + r), y1 - r);
    return u >= x0 && u <= x1 && v >= y0 && v <= y1 && (u - cx) ** 2 + (v - cy) ** 2 <= r * r;
  };
  if (!inRoundedRect(0.04, 0.04, 0.96, 0.96, 0.2)) return null;
  // A page whose top-right corner is folded over, with three lines of text.
  const corner = u - 0.58 + (0.34 - v); // above 0.14 beyond the fold line
  const onPage = inRoundedRect(0.28, 0.2, 0.72, 0.8, 0.04) && corner <= 0.14;
  if (onPage && u > 0.58 && v < 0.34) return [197, 202, 233];
  if (onPage) {
    const line = (y, end) => v > y && v < y + 0.045 && u > 0.36 && u < end;
    if (line(0.44, 0.64) || line(0.54, 0.64) || line(0.64, 0.56)) return [63, 81, 181];
    return [250, 250, 252];
  }
  // Tile: a diagonal gradient from indigo to teal.
  const t = (u + v) / 2;
  return [Math.round(57 + (0 - 57) * t), Math.round(73 + (150 - 73) * t), Math.round(171 + (136 - 171) * t)];
}

function render(size) {
  const rgba = Buffer.alloc(size * size * 4);
  const n = 4; // supersampling per axis
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const c = sample((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const i = (y * size + x) * 4;
      if (a > 0) {
        rgba[i] = Math.round(r / a);
        rgba[i + 1] = Math.round(g / a);
        rgba[i + 2] = Math.round(b / a);
        rgba[i + 3] = Math.round((255 * a) / (n * n));
      }
    }
  }
  return encodePng(size, size, rgba);
}

// ICO holding PNG images (allowed since Windows Vista).
function ico(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(({ size, png }, i) => {
    const e = 6 + 16 * i;
    head[e] = size >= 256 ? 0 : size;
    head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...images.map((i) => i.png)]);
}

// ICNS holding PNG images under their size codes.
function icns(images) {
  const entries = images.map(({ type, png }) => {
    const h = Buffer.alloc(8);
    h.write(type, 0, "latin1");
    h.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([h, png]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "latin1");
  head.writeUInt32BE(8 + entries.reduce((s, e) => s + e.length, 0), 4);
  return Buffer.concat([head, ...entries]);
}

const png = Object.fromEntries([16, 32, 48, 128, 256, 512].map((s) => [s, render(s)]));
fs.mkdirSync(iconsDir, { recursive: true });
fs.writeFileSync(path.join(iconsDir, "32x32.png"), png[32]);
fs.writeFileSync(path.join(iconsDir, "128x128.png"), png[128]);
fs.writeFileSync(path.join(iconsDir, "128x128@2x.png"), png[256]);
fs.writeFileSync(path.join(iconsDir, "icon.ico"), ico([16, 32, 48, 256].map((size) => ({ size, png: png[size] }))));
fs.writeFileSync(path.join(iconsDir, "icon.icns"), icns([
  { type: "icp5", png: png[32] },
  { type: "ic07", png: png[128] },
  { type: "ic08", png: png[256] },
  { type: "ic09", png: png[512] },
]));
