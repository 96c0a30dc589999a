// Differential test of the shell's URL parser: the same inputs go through Node's URL (a
// WHATWG reference implementation) and through the C++ driver; every difference in the
// accept/reject decision or in the serialised parts is a failure.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const driver = process.argv[2];
const here = dirname(fileURLToPath(import.meta.url));
const picked = JSON.parse(readFileSync(join(here, 'corpus.json'), 'utf8'));

// Where Node's URL skips a rule of UTS #46 that the URL Standard keeps (CheckBidi): these must
// keep failing, never parse to something else.
const stricter = [
  // An RTL label must not start with an Arabic-Indic digit (the bidi rule); Node skips it.
  'https://\u0663.com/',
];

// International domains compared like every other input: symbols and emoji, hyphens where
// DNS would not have them, labels and names past DNS lengths, and Punycode that decodes to
// nothing valid (refused by both).
const international = [
  'https://😀.example/',
  'https://-例子.test/',
  'https://ab--c.例子/',
  'https://例子-.test/',
  'https://-a.example/',
  'https://a-.example/',
  'https://ab--c.example/',
  `https://${'a'.repeat(64)}.例子/`,
  `https://${'例'.repeat(70)}.test/`,
  `https://${Array(60).fill('abcdef').join('.')}.example/`,
  'https://xn--a.example/',
  'https://xn--zz-zzz/',
  'https://☕.example/',
  'https://i❤.ws/',
  'http://a.☃.net/',
  'https://faß.de/',
  'https://Ａ.例子/',
  'https://a\u200db.example/',
  'https://\u0627\u0661.example/',
  'https://a..例子/',
  'https://例子./',
];

// Where Node's URL (ada 2.9) departs from the URL Standard, the comparison is skipped; our
// own unit tests hold the standard's answer for these shapes.
const nodeDeparts = [
  // "foo://h/.." is "foo://h/": the ".." leaves one empty segment. Node drops the path.
  { why: 'non-special first segment ".."', test: nonSpecialDotDot },
  // "file:///u:p/../y" is "file:///y": only a two-letter segment is a drive letter.
  { why: 'file segment like a drive letter', test: (s) => /^file:[\\/]*[a-z]:[^/\\]+[\\/](\.\.|%2e%2e)([\\/?#]|$)/i.test(s) },
];
function nonSpecialDotDot(s) {
  let u;
  try {
    u = new URL(s);
  } catch {
    return false;
  }
  if (['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(u.protocol)) return false;
  return /^[^:]*:(\/\/[^/?#]*)?\/(\.\.|\.%2e|%2e\.|%2e%2e)([?#]|$)/i.test(s);
}

// Seeded generator: the seed is printed with every failure so a run can be repeated.
function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const seed = Number(process.env.URL_ORACLE_SEED ?? 20261215);
const random = mulberry32(seed);
const pick = (xs) => xs[Math.floor(random() * xs.length)];
const schemes = ['http', 'HTTPS', 'ws', 'wss', 'ftp', 'file', 'foo', 'orvu', 'mailto', 'x+y', 'https'];
const afterScheme = [':', '://', ':/', ':\\\\', ':///', '://\\'];
const userinfo = ['', '', '', 'u@', 'u:p@', ':p@', 'u:@', '@', 'a@b@', 'ü:%@', 'u%40:p@'];
const hosts = [
  'example.com', 'EXAMPLE.com', 'localhost', 'localhost.', '127.0.0.1', '0x7f.1', '127.1', '10.0.0.1',
  '192.168.1.1.', '1.2.3.256', '0x100000000', '09.1', '[::1]', '[::ffff:7f00:1]', '[::ffff:127.0.0.1]',
  '[1:2::]', '[::1', '[1:2:3:4:5:6:7:8:9]', '', 'a b', 'a%2Eb', 'bücher.de', 'xn--bcher-kva.de', 'xn--',
  'ＡＢＣ.com', 'a..b', 'a_b', 'a^b', '%41', '1.2.3.4.5', 'foo.09', 'пример.рф',
];
const ports = ['', '', '', ':', ':80', ':443', ':8080', ':0', ':65535', ':65536', ':x', ':0443'];
const paths = ['', '/', '/a', '/a/', '/a//', '/a/../b', '/./x', '/%2e%2E/y', '/a b', '/ü', '\\a\\b', '/C|/d', '/..', '/{}^`'];
const queries = ['', '', '?', '?q', "?a'b", '?a b', '?ü#'];
const fragments = ['', '', '#', '#f', '#a b', '#`<>'];
const generated = [];
for (let i = 0; i < 4000; i++) {
  generated.push(
    pick(schemes) + pick(afterScheme) + pick(userinfo) + pick(hosts) + pick(ports) + pick(paths) + pick(queries) +
      pick(fragments),
  );
}

const inputs = [...picked, ...stricter, ...international, ...generated];
const dir = mkdtempSync(join(tmpdir(), 'url-oracle-'));
let ours;
try {
  writeFileSync(join(dir, 'inputs.json'), JSON.stringify(inputs));
  ours = JSON.parse(execFileSync(driver, [join(dir, 'inputs.json')], { maxBuffer: 1 << 28 }).toString('utf8'));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

const fields = ['href', 'protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];
function reference(input) {
  let u;
  try {
    u = new URL(input);
  } catch {
    return { ok: false };
  }
  return Object.fromEntries([['ok', true], ...fields.map((f) => [f, u[f]])]);
}

let passed = 0;
let failed = 0;
let skipped = 0;
const report = (input, why) => {
  failed++;
  if (failed <= 40) console.log(`FAIL ${JSON.stringify(input)}: ${why}`);
};
inputs.forEach((input, i) => {
  const mine = ours[i];
  if (stricter.includes(input)) {
    if (mine.ok) report(input, `expected a rejection, got ${mine.href}`);
    else passed++;
    return;
  }
  const departure = nodeDeparts.find((d) => d.test(input));
  if (departure) {
    skipped++;
    if (process.env.URL_ORACLE_VERBOSE) console.log(`skip (${departure.why}) ${JSON.stringify(input)}`);
    return;
  }
  const theirs = reference(input);
  if (mine.ok !== theirs.ok) {
    report(input, mine.ok ? `accepted as ${mine.href}, node rejects` : `rejected (${mine.error}), node gives ${theirs.href}`);
    return;
  }
  const diff = mine.ok ? fields.filter((f) => mine[f] !== theirs[f]) : [];
  if (diff.length) report(input, diff.map((f) => `${f}: ours ${JSON.stringify(mine[f])}, node ${JSON.stringify(theirs[f])}`).join('; '));
  else passed++;
});
if (failed) console.log(`seed ${seed}`);
console.log(`url oracle: ${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed ? 1 : 0);
