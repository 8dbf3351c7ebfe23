// The playground's WebAssembly core under Node: its download (raw, gzip,
// brotli) and the time of one update (what the worker does for a keystroke:
// the first way, the human messages, the tree's document and the server's
// diagnostics, decoded and parsed as the page gets them) on programs of
// about 1,000 and 10,000 lines from bench/gen.py. Figures only: nothing is
// judged.
//
//   node bench/playground_core_bench.js CORE_DIR WORK_DIR [--smoke]
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [coreDir, workDir] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const smoke = process.argv.includes('--smoke');
const { Core } = require(path.join(coreDir, 'core.js'));
const factory = require(path.join(coreDir, 'sysy-core.js'));

function kib(bytes) {
  return (bytes / 1024).toFixed(0) + ' KiB';
}

// A generated program of about `lines` lines.
function program(lines) {
  fs.mkdirSync(workDir, { recursive: true });
  const out = path.join(workDir, `program-${lines}`);
  let bytes = lines * 30;
  for (let attempt = 0; attempt < 3; ++attempt) {
    childProcess.execFileSync('python3', [path.join(__dirname, 'gen.py'), 'program', String(bytes), '7', out]);
    const got = fs.readFileSync(out + '.sy', 'utf8').split('\n').length;
    if (Math.abs(got - lines) < lines / 20) break;
    bytes = Math.round((bytes * lines) / got);
  }
  return fs.readFileSync(out + '.sy', 'utf8');
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const wasm = fs.readFileSync(path.join(coreDir, 'sysy-core.wasm'));
  const js = fs.readFileSync(path.join(coreDir, 'sysy-core.js'));
  console.log('| file | raw | gzip -9 | brotli |');
  console.log('|---|---|---|---|');
  for (const [name, bytes] of [['sysy-core.wasm', wasm], ['sysy-core.js', js]]) {
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    console.log(`| ${name} | ${kib(bytes.length)} | ${kib(gzip)} | ${kib(brotli)} |`);
  }

  let started = Date.now();
  const core = await Core.load(factory, wasm);
  console.log(`\ncompiled and started in ${Date.now() - started} ms\n`);
  console.log('| lines | bytes | update, median | of which the core | diagnostics alone | outline | tree document |');
  console.log('|---|---|---|---|---|---|---|');
  for (const lines of smoke ? [100] : [1000, 10000]) {
    const text = program(lines);
    const runs = smoke ? 3 : lines >= 10000 ? 7 : 21;
    core.update(text);  // warm: the engine's optimising tier
    const whole = [], inside = [], diagnostics = [];
    let raw;
    for (let i = 0; i < runs; ++i) {
      started = performance.now();
      core.update(text);
      whole.push(performance.now() - started);
      started = performance.now();
      raw = core.updateBytes(text);
      inside.push(performance.now() - started);
      started = performance.now();
      core.update(text, ['diagnostics']);
      diagnostics.push(performance.now() - started);
    }
    console.log(`| ${text.split('\n').length} | ${text.length} | ${median(whole).toFixed(1)} ms | ` +
                `${median(inside).toFixed(1)} ms | ${median(diagnostics).toFixed(1)} ms | ${kib(raw.firstWay.size)} | ${kib(raw.tree.length)} |`);
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
