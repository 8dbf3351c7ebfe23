// The playground's tree is the page view's: the flat data that
// playground/src/tree_data.js makes from `sysy-frontend --emit=json` (not
// folded, as the core writes it) equals the data of `--emit=html` (folded)
// node for node: class, member, range, children, value, folded classes and
// the analysis's facts. Over the views' own programs (those that are text)
// and a sample of the corpus (when it is there).
//
//   node tree_data_test.mjs FRONTEND PROGRAMS_DIR CORPUS SAMPLE
import { spawnSync } from 'child_process';
import fs from 'fs';
import path from 'path';
import { fileURLToPath } from 'url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { flatData, unitsOf } = await import(path.join(here, '..', '..', 'playground', 'src', 'tree_data.js'));
const [frontend, programsDir, corpus, sampleText] = process.argv.slice(2);

const files = fs.readdirSync(programsDir).filter((f) => f.endsWith('.sy')).sort().map((f) => path.join(programsDir, f));
const corpusPrograms = path.join(corpus, 'programs');
if (fs.existsSync(corpusPrograms)) {
  const all = fs.readdirSync(corpusPrograms).filter((f) => f.endsWith('.sy')).sort();
  const sample = Number(sampleText) || 0;
  const step = Math.max(1, Math.floor(all.length / Math.max(1, sample)));
  for (let k = 0, n = 0; k < all.length && n < sample; k += step, n++) files.push(path.join(corpusPrograms, all[k]));
} else {
  console.log('skip the corpus: ' + corpusPrograms + ' is not there');
}

// One node of flat data as names, so that two tables of names compare.
function nodesOf(data) {
  const stride = data.stride || 7, out = [];
  for (let o = 0; o < data.tree.length; o += stride) {
    const t = data.tree;
    const member = t[o + 1] < 0 ? null : data.members[t[o + 1] >> 1] + (t[o + 1] & 1 ? '[]' : '');
    out.push(JSON.stringify([data.kinds[t[o]], member, t[o + 2], t[o + 3], t[o + 4], t[o + 5] || '',
      t[o + 6] ? t[o + 6].map((k) => data.kinds[k]) : null, stride > 7 ? t[o + 7] || null : null]));
  }
  return out;
}

// The playground holds text: a file that is not UTF-8 cannot be typed.
const strict = new TextDecoder('utf-8', { fatal: true });
const isText = (file) => { try { strict.decode(fs.readFileSync(file)); return true; } catch (e) { return false; } };

let failures = 0, compared = 0;
for (const file of files.filter(isText)) {
  const html = spawnSync(frontend, ['--emit=html', file], { maxBuffer: 1 << 30 }).stdout.toString('utf8');
  const json = spawnSync(frontend, ['--emit=json', file], { maxBuffer: 1 << 30 }).stdout.toString('utf8');
  const start = html.indexOf('<script type="application/json" id="sysy-data">');
  const page = JSON.parse(html.slice(html.indexOf('>', start) + 1, html.indexOf('</script>', start)));
  const doc = JSON.parse(json);
  if (!doc.tree || page.source === null) continue;
  const want = nodesOf(page);
  const got = nodesOf(flatData(doc.tree, unitsOf(page.source), !doc.fold));
  compared++;
  const first = want.findIndex((w, i) => w !== got[i]);
  if (first >= 0 || want.length !== got.length) {
    failures++;
    const at = first >= 0 ? first : Math.min(want.length, got.length);
    console.log('FAIL ' + file + ': node ' + at + ' of ' + want.length + '\n  page view:  ' + want[at] + '\n  playground: ' + got[at]);
  }
}
console.log((failures ? 'FAIL ' : 'ok   ') + (compared - failures) + ' of ' + compared + ' programs draw the page view\'s tree');
process.exit(failures || !compared ? 1 : 0);
