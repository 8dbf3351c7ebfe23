// The playground in headless Chromium, used as a person would: a program
// typed with a mistake, its marker and message, the fix-it clicked, a name
// hovered, the tree clicked and the cursor moved, a share link opened, the
// first way's output against the native tool's bytes, and hostile programs
// and links, none of which may run a script.
//
//   node browser_test.js CHROMIUM WORK FRONTEND PLAYGROUND OUT CORPUS SAMPLE
//
// WORK holds node_modules/puppeteer-core. Exits 1 at the end when a check
// failed; screenshots are left in OUT.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { start } = require('./static_server.js');

const [browserPath, work, frontend, playground, out, corpus, sampleText] = process.argv.slice(2);
const puppeteer = require(require.resolve('puppeteer-core', { paths: [work] }));
const sample = Number(sampleText) || 0;

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

// A hang guard, not a timing check: a page that never settles fails.
const patience = { timeout: 120000 };

// Replaces the editor's text and waits for the answers to it.
async function load(page, text) {
  await page.evaluate((t) => {
    const view = window.playground.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
  }, text);
  await settle(page);
}

async function settle(page) {
  await page.waitForFunction(() => window.playground && window.playground.settled(), patience);
}

const docText = (page) => page.evaluate(() => window.playground.view.state.doc.toString());

async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => { errors.push('a dialog: ' + d.message()); d.dismiss(); });
  page.on('request', (r) => {
    if (!r.url().startsWith(url.split('#')[0].replace(/[^/]*$/, '')) && !r.url().startsWith('data:')) errors.push('network: ' + r.url());
  });
  await page.goto(url, { waitUntil: 'load', ...patience });
  await page.waitForSelector('body[data-ready="true"]', patience);
  await settle(page);
  return { page, errors };
}

// The middle of the characters from..to of the editor, on screen.
async function pointAt(page, from, to) {
  return page.evaluate((from, to) => {
    const view = window.playground.view;
    view.dispatch({ effects: [], scrollIntoView: true, selection: view.state.selection });
    const a = view.coordsAtPos(from), b = view.coordsAtPos(to, -1);
    return a && b ? { x: (a.left + b.right) / 2, y: (a.top + a.bottom) / 2 } : null;
  }, from, to);
}

async function run() {
  const server = await start(playground);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sysy-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--window-size=1280,800'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses to run as root with it
  const browser = await puppeteer.launch({ executablePath: browserPath, ignoreDefaultArgs: true, args,
    protocolTimeout: 180000 });
  try {
    const { page, errors } = await open(browser, server.url);
    check((await docText(page)).length > 0, 'the page opens on an example');

    // ---- A mistake typed: its marker, its message, its fix-it ----
    {
      await page.click('.cm-content');
      await page.keyboard.down('Control');
      await page.keyboard.press('a');
      await page.keyboard.up('Control');
      await page.keyboard.press('Backspace');
      // Typed line by line: the editor indents each new line itself.
      for (const line of ['int main() {', 'int a = 1', 'return a + 1;', '}']) {
        await page.keyboard.type(line);
        await page.keyboard.press('Enter');
      }
      await settle(page);
      const text = await docText(page);
      const at = text.indexOf('int a = 1') + 'int a = 1'.length;
      const shown = await page.evaluate(() => window.playground.diagnostics());
      check(shown.length === 1 && shown[0].from === at && shown[0].to === at && shown[0].severity === 'error',
        'one error, where the \';\' is missing: ' + JSON.stringify(shown));
      check(shown.length === 1 && /expected ';'/.test(shown[0].message), 'its message: ' + (shown[0] || {}).message);
      const marked = await page.evaluate(() => {
        const mark = document.querySelector('.cm-content .cm-lintPoint-error, .cm-content .cm-lintRange-error');
        const line = mark && mark.closest('.cm-line');
        return line ? line.textContent : null;
      });
      check(marked !== null && marked.includes('int a = 1'), 'a marker on its line: ' + marked);
      const place = '2:' + (at - text.indexOf('\n'));
      const listed = await page.$eval('#problems', (e) => e.textContent);
      check(listed.includes(place) && listed.includes("expected ';'"), 'the list holds it at ' + place + ': ' + listed);
      await page.screenshot({ path: path.join(out, 'mistake.png') });

      await page.waitForSelector('#problems button.fix', patience);
      await page.click('#problems button.fix');
      await settle(page);
      check((await docText(page)).includes('int a = 1;'), 'the fix-it put the \';\' in');
      const after = await page.evaluate(() => ({
        diagnostics: window.playground.diagnostics().length,
        marks: document.querySelectorAll('.cm-content .cm-lintPoint, .cm-content .cm-lintRange').length,
      }));
      check(after.diagnostics === 0 && after.marks === 0, 'and the marker is gone: ' + JSON.stringify(after));

      // The messages as the option mode gives them, and the first way's.
      await page.click('[data-panel="messages"]');
      await load(page, 'int main() {\n  return x;\n}\n');
      const human = await page.$eval('#human-stderr', (e) => e.textContent);
      check(human.includes("playground.sy:2:10: error: use of undeclared identifier 'x'"), 'the human messages: ' + human);
      await page.click('[data-panel="output"]');
      await load(page, 'int main() {\n  return 0\n}\n');
      const first = await page.evaluate(() => ({
        stdout: document.getElementById('first-stdout').textContent,
        stderr: document.getElementById('first-stderr').textContent,
      }));
      check(first.stdout === 'start...\n' && /^\d+\.\d+-\d+: syntax error, unexpected /.test(first.stderr),
        'the first way\'s output: ' + JSON.stringify(first));
    }

    // ---- Hover ----
    {
      const text = 'const int N = 7;\nint main() {\n  int total = N * 2;\n  return total;\n}\n';
      await load(page, text);
      const at = text.lastIndexOf('total');
      const point = await pointAt(page, at, at + 5);
      await page.mouse.move(point.x, point.y);
      const tip = await page.waitForSelector('.cm-tooltip-hover .hover', patience).then((e) => e.evaluate((n) => n.textContent));
      check(tip.includes('int total'), 'hovering a name shows its declaration: ' + JSON.stringify(tip));
      await page.mouse.move(5, 5);
      const at2 = text.lastIndexOf('N');
      const p2 = await pointAt(page, at2, at2 + 1);
      await page.mouse.move(p2.x, p2.y);
      const tip2 = await page.waitForFunction(() => {
        const e = document.querySelector('.cm-tooltip-hover .hover');
        return e && e.textContent.includes('N') ? e.textContent : null;
      }, patience).then((h) => h.jsonValue());
      check(tip2.includes('const int N = 7'), 'and a constant its value: ' + JSON.stringify(tip2));
      await page.mouse.move(5, 5);
    }

    // ---- The tree, linked both ways ----
    {
      const text = 'int f(int x) {\n  return x * 3;\n}\nint main() {\n  return f(2);\n}\n';
      await page.click('[data-panel="tree"]');
      await load(page, text);
      const rows = await page.$$eval('#tree .row', (r) => r.length);
      check(rows > 5, 'the tree is drawn: ' + rows + ' rows');
      const clicked = await page.evaluate(() => {
        for (const row of document.querySelectorAll('#tree .row')) {
          const k = row.querySelector('.kind');
          if (k && k.textContent === 'ReturnStmt') { k.click(); return true; }
        }
        return false;
      });
      const selection = await page.evaluate(() => {
        const s = window.playground.view.state.selection.main;
        return window.playground.view.state.sliceDoc(s.from, s.to);
      });
      check(clicked && selection === 'return x * 3;', 'a click on a node selects its text: ' + JSON.stringify(selection));
      const at = text.indexOf('f(2)') + 2;
      await page.evaluate((at) => window.playground.view.dispatch({ selection: { anchor: at } }), at);
      const row = await page.$eval('#tree .row.selected', (r) => r.textContent).catch(() => null);
      check(row !== null && row.includes('Number') && row.includes('2'), 'the cursor\'s node is highlighted: ' + row);
      await page.screenshot({ path: path.join(out, 'tree.png') });
    }

    // ---- Share links ----
    {
      // Every byte of the text kept: Windows line ends, a tab, a character
      // past U+FFFF.
      const text = 'int main() {\r\n\treturn 0; // \u00e9t\u00e9 \u{1F600}\r\n}\r\n';
      await load(page, text);
      await page.click('#share');
      await page.waitForFunction(() => !document.getElementById('share-link').hidden &&
        document.getElementById('share-link').value.includes('#code='), patience);
      const link = await page.$eval('#share-link', (e) => e.value);
      const other = await open(browser, link);
      check((await docText(other.page)) === text, 'a share link opens the same text');
      check(link.length < 200, 'the link is compressed: ' + link.length + ' characters');
      await other.page.close();
    }

    // ---- Hostile programs and links run no script ----
    {
      const hostile = [
        '</script><script>window.pwned = 1</script>',
        '<img src=x onerror="window.pwned = 1">',
        'int main() { putf("<svg onload=window.pwned=1>"); return 0; } // <script>window.pwned=1</script>',
        '\u0000\u0001\u202e<b>bold</b>\ufeff',
        // Deeper than the core's stack, and a line of 60,000 stray characters:
        // an answer each (a message, or the first thousand diagnostics listed).
        'int main() { return ' + '('.repeat(100000) + '1' + ')'.repeat(100000) + '; }\n',
        '@'.repeat(60000) + '\n',
      ];
      for (const text of hostile) {
        await load(page, text);
        for (const panel of ['problems', 'tree', 'output', 'messages']) {
          await page.click('[data-panel="' + panel + '"]');
          await settle(page);
        }
        if (text.startsWith('int main() { return (((')) {
          const said = await page.evaluate(() => document.getElementById('status').textContent +
            ' / ' + document.getElementById('problems').textContent);
          check(/nested too deeply|error/.test(said), 'a program too deep for the core gets an answer: ' + said.slice(0, 160));
        }
      }
      check(await page.evaluate(() => window.pwned === undefined && !document.querySelector('#side img, #side svg, #side b, #side script')),
        'hostile programs show as text and run nothing');
      const big = await page.evaluate(() => ({ listed: document.querySelectorAll('#problems > li').length,
        status: document.getElementById('status').textContent }));
      check(big.listed === 1001 && /errors/.test(big.status), 'a line of 60,000 stray characters: ' + JSON.stringify(big));
      const links = [
        '#<img src=x onerror="window.pwned=1">',
        '#code=<script>window.pwned=1</script>',
        '#code=%3Cimg%20src%3Dx%20onerror%3D%22window.pwned%3D1%22%3E',
        '#code=AAAA',
        '#code=' + 'A'.repeat(10000),
      ];
      // A valid link of a hostile program, and one that inflates past the bound.
      links.push(await page.evaluate(async () => {
        const view = window.playground.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: '<img src=x onerror="window.pwned=1">' } });
        const before = location.hash;
        document.getElementById('share').click();
        while (location.hash === before) await new Promise((r) => setTimeout(r, 20));
        return location.hash;
      }));
      links.push(await page.evaluate(async () => {
        const zeros = new Uint8Array(20 << 20);
        const s = new Blob([zeros]).stream().pipeThrough(new CompressionStream('deflate-raw'));
        const bytes = new Uint8Array(await new Response(s).arrayBuffer());
        let b = '';
        for (const c of bytes) b += String.fromCharCode(c);
        return '#code=' + btoa(b).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
      }));
      for (const link of links) {
        const url = link.startsWith('#') ? server.url + link : link;
        let visit;
        try {
          visit = await open(browser, url);
        } catch (e) {
          check(false, 'the link opens a page: ' + link.slice(0, 60) + ': ' + e.message);
          continue;
        }
        const state = await visit.page.evaluate(() => ({
          pwned: window.pwned !== undefined,
          notice: document.getElementById('notice').textContent,
          markup: !!document.querySelector('header img, header script, #side img'),
          length: window.playground.view.state.doc.length,
        }));
        check(!state.pwned && !state.markup && visit.errors.length === 0,
          'a hostile link runs nothing: ' + link.slice(0, 60) + (state.notice ? ' (' + state.notice + ')' : '') +
          (visit.errors.length ? ' ' + visit.errors.join('; ') : ''));
        if (link.length > 1000 && link.startsWith('#code=') && !link.startsWith('#code=AAAA')) {
          check(/larger than/.test(state.notice) && state.length < (1 << 20), 'a link that inflates too far is refused: ' + state.notice);
        }
        await visit.page.close();
      }
    }

    // ---- The first way's bytes, as the native tool writes them ----
    const programs = path.join(corpus, 'programs');
    if (sample > 0 && fs.existsSync(programs)) {
      await page.click('[data-panel="output"]');
      const all = fs.readdirSync(programs).filter((f) => f.endsWith('.sy')).sort();
      const step = Math.max(1, Math.floor(all.length / sample));
      let same = 0, compared = 0;
      const strict = new TextDecoder('utf-8', { fatal: true });
      for (let k = 0; k < all.length && compared < sample; k += step) {
        const file = path.join(programs, all[k]);
        const bytes = fs.readFileSync(file);
        let text;
        try { text = strict.decode(bytes); } catch (e) { continue; }  // a page holds text, not bytes
        const native = spawnSync(frontend, [file], { maxBuffer: 1 << 30 });
        await load(page, text);
        const shown = await page.evaluate(() => ({
          stdout: document.getElementById('first-stdout').textContent,
          stderr: document.getElementById('first-stderr').textContent,
          status: document.getElementById('first-status').textContent,
          cut: document.getElementById('first-stdout').dataset.cut,
        }));
        compared++;
        const ok = !shown.cut && shown.stdout === native.stdout.toString('utf8') &&
          shown.stderr === native.stderr.toString('utf8') && shown.status === 'exit status ' + native.status;
        if (ok) same++;
        else check(false, all[k] + ': the output panel differs from the native tool\'s');
      }
      check(compared > 0 && same === compared, 'the output panel equals the native tool\'s bytes for ' + same + ' of ' +
        compared + ' programs of the corpus');
    } else {
      console.log('skip the corpus: ' + (sample > 0 ? programs + ' is not there' : 'no sample asked for'));
    }

    check(errors.length === 0, 'no errors on the page' + (errors.length ? ': ' + errors.join('; ') : ''));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures ? failures + ' failed' : 'all passed');
  process.exit(failures ? 1 : 0);
}

run().catch((e) => {
  console.error(e);
  process.exit(1);
});
