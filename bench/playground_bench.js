// Measures the playground (build/playground/) in headless Chromium, served
// from 127.0.0.1 as any static host would:
//
//   - the page ready: from the start of its navigation to the first
//     program's answers on screen (the core loaded and run once), with an
//     empty cache each time;
//   - a keystroke to its diagnostics on screen, in programs of 1,000 and
//     10,000 lines: from the key's event to the frame that draws the new
//     markers, one character typed and one taken away each time;
//   - what the folder weighs, as it is and compressed (gzip -9, brotli).
//
//   node bench/playground_bench.js BUILD_DIR [--runs N] [--smoke]
//
// puppeteer-core comes from BUILD_DIR/tests/browser-test (the browser
// tests install it there) or is installed with npm into BUILD_DIR/bench.
// Times are medians and 90th percentiles; nothing here judges them, the
// table shows them beside the targets.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const args = process.argv.slice(2);
const build = path.resolve(args[0] || 'build');
const smoke = args.includes('--smoke');
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : smoke ? 2 : 20;
const folder = path.join(build, 'playground');
const { start } = require(path.join(__dirname, '..', 'tests', 'playground', 'static_server.js'));

function puppeteerCore() {
  for (const dir of [path.join(build, 'tests', 'browser-test'), path.join(build, 'bench')]) {
    try { return require(require.resolve('puppeteer-core', { paths: [dir] })); } catch (e) { /* the next */ }
  }
  const dir = path.join(build, 'bench');
  fs.mkdirSync(dir, { recursive: true });
  execFileSync('npm', ['install', '--prefix', dir, '--no-save', '--loglevel=error', 'puppeteer-core@24.40.0'],
    { stdio: 'inherit', env: { ...process.env, NPM_CONFIG_UPDATE_NOTIFIER: 'false', NPM_CONFIG_FUND: 'false', NPM_CONFIG_AUDIT: 'false' } });
  return require(require.resolve('puppeteer-core', { paths: [dir] }));
}

// A program of `lines` lines, the same each time: functions of loops,
// conditions, arrays and calls, and a main calling them.
function program(lines) {
  let seed = 12345;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const out = ['const int N = 64;', 'int data[N];', ''];
  let k = 0;
  while (out.length + 13 <= lines - 7) {
    out.push('int f' + k + '(int a, int b[]) {', '  int i = 0, s = ' + next(100) + ';', '  while (i < N) {',
      '    if (b[i] > a) {', '      s = s + b[i] * ' + (next(9) + 1) + ';', '    } else {',
      '      s = s - (a + i) % ' + (next(7) + 2) + ';', '    }', '    i = i + 1;', '  }',
      k ? '  return s + f' + (k - 1) + '(a - 1, b);' : '  return s;', '}', '');
    k++;
  }
  out.push('int main() {', '  int n = getarray(data);', '  int r = f' + (k - 1) + '(n, data);', '  putint(r);',
    '  putch(10);', '  return 0;', '}');
  while (out.length < lines) out.push('');
  return out.slice(0, lines).join('\n') + '\n';
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };
const p90 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(s.length * 0.9) - 1)]; };
const ms = (x) => x.toFixed(1).padStart(8) + ' ms';

async function main() {
  if (!fs.existsSync(path.join(folder, 'sysy-core.wasm'))) {
    console.error(folder + ': no playground with its core (build it first)');
    process.exit(2);
  }
  const puppeteer = puppeteerCore();
  const server = await start(folder);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sysy-bench-chromium-'));
  const browserPath = process.env.SYSY_CHROMIUM || '/usr/bin/chromium';
  const launch = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--window-size=1280,800'];
  if (process.getuid?.() === 0) launch.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: browserPath, ignoreDefaultArgs: true, args: launch,
    protocolTimeout: 600000 });
  const rows = [];
  try {
    // ---- Ready ----
    const ready = [];
    for (let r = 0; r < Math.max(3, Math.min(runs, 10)); r++) {
      const page = await browser.newPage();
      await page.setCacheEnabled(false);
      await page.goto(server.url, { waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="true"]', { timeout: 120000 });
      ready.push(await page.evaluate(() => window.playground.readyAt()));
      await page.close();
    }
    rows.push(['page ready (first answers on screen)', ready, 1000]);

    // ---- Keystrokes ----
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForSelector('body[data-ready="true"]', { timeout: 120000 });
    for (const [lines, target] of [[1000, 50], [10000, 300]]) {
      const text = program(lines);
      await page.evaluate((t) => {
        const view = window.playground.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
      }, text);
      await page.waitForFunction(() => window.playground.settled(), { timeout: 120000 });
      const errors = await page.evaluate(() => window.playground.diagnostics().length);
      if (errors) throw new Error(lines + ' lines: the program has ' + errors + ' diagnostics');
      // In the middle of the program, after "s = s + b[i]": a character that
      // makes a mistake, then its removal.
      const at = text.indexOf('s = s + b[i]', Math.floor(text.length / 2)) + 's = s + b[i]'.length;
      await page.evaluate((at) => {
        const view = window.playground.view;
        view.focus();
        view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      }, at);
      // The mistake's keystroke (the parse stops at it: no tree, a short
      // outline) and the one that mends it (the whole program again).
      const times = { '+': [], Backspace: [] };
      for (let r = 0; r < runs; r++) {
        for (const key of ['+', 'Backspace']) {
          const before = await page.evaluate(() => window.playground.timings.length);
          await page.keyboard.press(key);
          await page.waitForFunction((n) => window.playground.settled() && window.playground.timings.length > n,
            { timeout: 120000 }, before);
          times[key].push(await page.evaluate(() => window.playground.timings[window.playground.timings.length - 1]));
        }
      }
      const size = lines.toLocaleString('en') + ' lines';
      rows.push(['keystroke to diagnostics, ' + size + ', both', times['+'].concat(times.Backspace), target]);
      rows.push(['  the mistake typed', times['+'], target]);
      rows.push(['  the mistake taken away', times.Backspace, target]);
    }
    await page.close();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }

  console.log('The playground in headless Chromium (' + runs + ' runs; median and 90th percentile)');
  console.log('  what'.padEnd(44) + 'median'.padStart(11) + 'p90'.padStart(11) + 'target'.padStart(11));
  for (const [what, xs, target] of rows) {
    console.log('  ' + what.padEnd(42) + ms(median(xs)) + ' ' + ms(p90(xs)) + ' ' + ms(target));
  }
  // ---- Size ----
  console.log('\nThe folder ' + folder + ' (bytes)');
  console.log('  file'.padEnd(24) + 'as is'.padStart(11) + 'gzip -9'.padStart(11) + 'brotli'.padStart(11));
  const total = [0, 0, 0];
  for (const name of fs.readdirSync(folder).sort()) {
    const data = fs.readFileSync(path.join(folder, name));
    const sizes = [data.length, zlib.gzipSync(data, { level: 9 }).length,
      zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length];
    sizes.forEach((s, i) => { total[i] += s; });
    console.log('  ' + name.padEnd(22) + sizes.map((s) => String(s).padStart(11)).join(''));
  }
  console.log('  ' + 'all'.padEnd(22) + total.map((s) => String(s).padStart(11)).join(''));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
