// The --emit=html page in headless Chromium, driven as a person would:
// clicks on tree rows and on source characters, and what the page shows.
//
//   node browser_test.js CHROMIUM WORK PAGES PAGE_SOURCE
//
// WORK holds node_modules/puppeteer-core; PAGES the pages browser_test.sh
// made (page.html from PAGE_SOURCE, failed.html, crlf.html, big.html, functions.html,
// marks6000.html, marks60000.html, lines.html). Screenshots are
// left in PAGES. Exits 1 at the first failed check.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const [browserPath, work, pages, pageSource] = process.argv.slice(2);
const puppeteer = require(require.resolve('puppeteer-core', { paths: [work] }));

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

// What the source view marks as selected: the text of each marked line,
// lines joined by '\n'.
function highlighted(page) {
  return page.evaluate(() => {
    const byLine = new Map();
    for (const span of document.querySelectorAll('#source .sel')) {
      const line = Number(span.closest('.tx').dataset.line);
      byLine.set(line, (byLine.get(line) || '') + span.textContent);
    }
    return [...byLine.keys()].sort((a, b) => a - b).map((l) => byLine.get(l)).join('\n');
  });
}

function selectedRow(page) {
  return page.evaluate(() => {
    const row = document.querySelector('#tree .row.selected');
    if (!row) return null;
    const part = (cls) => (row.querySelector(cls) || { textContent: '' }).textContent;
    return { kind: part('.kind'), value: part('.value'), member: part('.member') };
  });
}

// Clicks the tree row of the first node of `kind` (with `value`).
async function clickRow(page, kind, value) {
  const box = await page.evaluate((kind, value) => {
    for (const row of document.querySelectorAll('#tree .row')) {
      const k = row.querySelector('.kind'), v = row.querySelector('.value');
      if (k && k.textContent === kind && (value === undefined || (v && v.textContent === value))) {
        row.scrollIntoView({ block: 'center' });
        const r = k.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
    }
    return null;
  }, kind, value);
  if (!check(box !== null, 'a row for ' + kind + (value ? ' ' + value : ''))) return false;
  await page.mouse.click(box.x, box.y);
  return true;
}

// Clicks the character at `offset` (counted in the text's characters) of
// source line `line` (from 0).
async function clickCharacter(page, line, offset) {
  const box = await page.evaluate((line, offset) => {
    const body = document.querySelector('#source .tx[data-line="' + line + '"]');
    if (!body) return null;
    body.scrollIntoView({ block: 'center' });
    for (const span of body.querySelectorAll('[data-at]')) {
      const text = span.firstChild;
      const start = Number(span.dataset.at);
      if (!text || text.nodeType !== Node.TEXT_NODE) continue;
      const lineStart = Number(body.querySelector('[data-at]').dataset.at);
      const at = lineStart + offset - start;
      if (at < 0 || at >= text.length) continue;
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + 1);
      const r = range.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    return null;
  }, line, offset);
  if (!check(box !== null, 'character ' + offset + ' of line ' + (line + 1) + ' is drawn')) return false;
  await page.mouse.click(box.x, box.y);
  return true;
}

// Two frames: what a scroll or a key asked for is drawn.
function frames(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The current search match, its line, whether it is in view, and the count.
function foundInView(page) {
  return page.evaluate(() => {
    const found = document.querySelector('#source .found');
    const box = document.getElementById('source').getBoundingClientRect();
    const r = found && found.getBoundingClientRect();
    return { text: found && found.textContent, line: found ? Number(found.closest('.tx').dataset.line) : -1,
      visible: !!r && r.top >= box.top && r.bottom <= box.bottom && r.left >= box.left && r.right <= box.right,
      status: (document.getElementById('search-status') || { textContent: '' }).textContent };
  });
}

async function open(browser, name) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push('request ' + r.url()));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) errors.push('network: ' + r.url()); });
  // A hang guard, not a timing check: a page that never gets ready fails.
  await page.goto('file://' + path.join(pages, name), { waitUntil: 'load', timeout: 120000 });
  await page.waitForSelector('body[data-ready]', { timeout: 120000 });
  return { page, errors };
}

async function run() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sysy-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--window-size=1400,900'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses to run as root with it
  const browser = await puppeteer.launch({ executablePath: browserPath, ignoreDefaultArgs: true, args,
    protocolTimeout: 180000 });
  try {
    // ---- A small program ----
    {
      const { page, errors } = await open(browser, 'page.html');
      const source = fs.readFileSync(pageSource, 'utf8');
      const lines = source.split('\n');
      check((await page.title()).startsWith(pageSource), 'the title names the file');

      // A node's text is marked, across lines.
      if (await clickRow(page, 'IterationStmt')) {
        const from = source.indexOf('while');
        const to = source.indexOf('    }', from) + 5;
        const marked = await highlighted(page);
        check(marked === source.slice(from, to), 'clicking the while statement marks its text: ' + JSON.stringify(marked));
        check((await selectedRow(page)).kind === 'IterationStmt', 'and selects its row');
      }
      // Clicking a character selects the innermost node there: the
      // "total" of "total + n" (a variable, not the addition or the statement).
      const line = lines.findIndex((l) => l.includes('total = total + n'));
      const column = lines[line].indexOf('total + n');
      if (await clickCharacter(page, line, column + 2)) {
        const row = await selectedRow(page);
        check(row && row.kind === 'LVal' && row.value === 'total', 'clicking in "total + n" selects LVal total: ' + JSON.stringify(row));
        check(await highlighted(page) === 'total', 'and marks it');
        check(row && row.member === 'addExp:', 'as the addition\'s left operand');
      }
      // The operator belongs to the addition itself.
      if (await clickCharacter(page, line, column + 6)) {
        const row = await selectedRow(page);
        check(row && row.kind === 'AddExp' && row.value === '+', 'clicking the "+" selects the AddExp: ' + JSON.stringify(row));
        check(await highlighted(page) === 'total + n', 'and marks "total + n"');
      }
      // Collapsing and opening a row again.
      const rowsBefore = await page.$$eval('#tree .row', (rows) => rows.length);
      await page.evaluate(() => {
        for (const row of document.querySelectorAll('#tree .row')) {
          if (row.querySelector('.kind').textContent === 'FuncDef') { row.querySelector('.toggle').click(); return; }
        }
      });
      const rowsClosed = await page.$$eval('#tree .row', (rows) => rows.length);
      check(rowsClosed < rowsBefore, 'closing a function hides its rows (' + rowsBefore + ' to ' + rowsClosed + ')');
      await page.screenshot({ path: path.join(pages, 'page.png') });
      check(errors.length === 0, 'no script errors or requests: ' + errors.join('; '));
      await page.close();
    }

    // ---- The program analysed: an expression's type, a name's declaration ----
    {
      const { page, errors } = await open(browser, 'analysed.html');
      const source = fs.readFileSync(pageSource, 'utf8');
      const lines = source.split('\n');
      const facts = () => page.evaluate(() => document.getElementById('facts').textContent);
      const line = lines.findIndex((l) => l.includes('total = total + n'));
      const column = lines[line].indexOf('total + n');
      if (await clickCharacter(page, line, column + 6)) {
        check((await facts()).includes('type int'), 'clicking "total + n" shows its type: ' + await facts());
      }
      if (await clickCharacter(page, line, column + 2)) {
        const shown = await facts();
        const declared = lines.findIndex((l) => l.includes('int total = 0')) + 1;
        check(shown.includes('type int') && shown.includes('declared at ' + declared + ':'),
              'clicking "total" shows its type and where it is declared: ' + shown);
        await page.evaluate(() => document.querySelector('#facts .declaration').click());
        const row = await selectedRow(page);
        check(row && row.kind === 'VarDef' && row.value === 'total', 'following it selects the declaration: ' + JSON.stringify(row));
      }
      // The tree's row of the name gives the declaration as line:column, a
      // link to it, not as a byte offset.
      if (await clickCharacter(page, line, column + 2)) {
        const declared = lines.findIndex((l) => l.includes('int total = 0')) + 1;
        const link = await page.evaluate(() => {
          const a = document.querySelector('.row.selected .fields a.declaration');
          return a ? a.textContent : null;
        });
        check(link !== null && link.startsWith('declaration: ' + declared + ':'),
              'the row shows the declaration as line:column: ' + link);
        await page.evaluate(() => document.querySelector('.row.selected .fields a.declaration').click());
        const row = await selectedRow(page);
        check(row && row.kind === 'VarDef' && row.value === 'total', 'the row\'s link selects the declaration: ' + JSON.stringify(row));
      }
      const call = lines.findIndex((l) => l.includes('putint('));
      if (await clickCharacter(page, call, lines[call].indexOf('putint') + 1)) {
        check((await facts()).includes('runtime library'), 'putint is the runtime library\'s: ' + await facts());
      }
      await page.screenshot({ path: path.join(pages, 'analysed.png') });
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- A failed parse ----
    {
      const { page, errors } = await open(browser, 'failed.html');
      const shown = await page.evaluate(() => {
        const row = document.querySelector('#source .ln.error');
        return {
          line: row && row.querySelector('.no').textContent,
          marked: row && (row.querySelector('.err') || { textContent: '' }).textContent,
          message: row && (row.querySelector('.msg') || { textContent: '' }).textContent,
          header: document.getElementById('diagnostics').textContent,
          tree: document.getElementById('tree').textContent,
        };
      });
      check(shown.line === '5', 'the error is marked on line 5: ' + shown.line);
      check(shown.marked === 'return', 'over the unexpected token: ' + JSON.stringify(shown.marked));
      check(shown.message.includes("unexpected 'return', expected ';'"), 'with its message beside it: ' + shown.message);
      check(shown.header.includes("5:5: error: unexpected 'return'"), 'and in the header: ' + shown.header);
      check(shown.tree.includes('No tree'), 'and no tree');
      await page.screenshot({ path: path.join(pages, 'failed.png') });
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- An error of no width: a caret where the ';' goes ----
    {
      const { page, errors } = await open(browser, 'missing.html');
      const shown = await page.evaluate(() => {
        const row = document.querySelector('#source .ln.error');
        const caret = row && row.querySelector('.err-at');
        const text = row && row.querySelector('.tx');
        // The caret's left edge against the right edge of the text before it.
        const pieces = text ? [...text.children].filter((e) => e !== caret && e.textContent) : [];
        const last = pieces.length ? pieces[pieces.length - 1] : null;
        const range = document.createRange();
        if (last) range.selectNodeContents(last);
        const end = last ? range.getBoundingClientRect().right : NaN;
        return {
          line: row && row.querySelector('.no').textContent,
          at: caret && caret.dataset.at,
          before: last && last.textContent,
          gap: caret ? Math.abs(caret.getBoundingClientRect().left - end) : NaN,
          visible: caret ? caret.getBoundingClientRect().height > 0 && getComputedStyle(caret).visibility !== 'hidden' : false,
          message: row && (row.querySelector('.msg') || { textContent: '' }).textContent,
        };
      });
      check(shown.line === '4', 'the missing semicolon is marked on line 4: ' + shown.line);
      check(shown.at === '79' && shown.before === '    a = a + 2', 'by a caret after "2": ' + shown.at + ' ' + JSON.stringify(shown.before));
      check(shown.visible && shown.gap < 2, 'drawn at the end of the text: ' + shown.gap);
      check(shown.message.includes("expected ';' after expression"), 'with its message: ' + shown.message);
      await page.screenshot({ path: path.join(pages, 'missing.png') });
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- A warning is no error ----
    {
      const { page, errors } = await open(browser, 'crlf.html');
      const shown = await page.evaluate(() => {
        const row = document.querySelector('#source .ln.warning');
        return {
          line: row && row.querySelector('.no').textContent,
          marked: row && !!row.querySelector('.warn, .warn-at'),
          errorRows: document.querySelectorAll('#source .ln.error, #source .err, #source .err-at').length,
          item: (document.querySelector('#diagnostics li') || {}).className,
          summary: document.getElementById('summary').textContent,
        };
      });
      check(shown.line === '1' && shown.marked, 'a carriage return is marked as a warning on line 1: ' + shown.line);
      check(shown.errorRows === 0, 'and nothing as an error');
      check(shown.item === 'warning', 'listed as a warning: ' + shown.item);
      check(shown.summary.includes('1 warning') && !shown.summary.includes('error'), 'and counted as one: ' + shown.summary);
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- A program of 1 MB ----
    {
      const { page, errors } = await open(browser, 'big.html');
      const state = await page.evaluate(() => ({
        rows: document.querySelectorAll('#tree .row').length,
        lines: document.querySelectorAll('#source .ln').length,
        total: document.getElementById('lines').style.height,
      }));
      check(state.rows > 10 && state.rows < 5000, 'the big tree opens at its top level: ' + state.rows + ' rows');
      check(state.lines > 0 && state.lines < 500, 'only the source lines in view are drawn: ' + state.lines);
      // The rest of the top level, a chunk at a time.
      for (let more; (more = await page.$('#tree .row.more'));) await more.click();
      const rows = await page.$$eval('#tree .row', (r) => r.length);
      check(rows > state.rows, 'the rest of the top level opens: ' + rows + ' rows');
      // The last function: its text is marked, the source scrolled to it.
      const last = await page.evaluate(() => {
        const rows = [...document.querySelectorAll('#tree .row')]
          .filter((r) => r.querySelector('.kind') && r.querySelector('.kind').textContent === 'FuncDef');
        const row = rows[rows.length - 1];
        row.scrollIntoView({ block: 'center' });
        const r = row.querySelector('.kind').getBoundingClientRect();
        return { x: r.left + 5, y: r.top + r.height / 2, value: row.querySelector('.value').textContent };
      });
      await page.mouse.click(last.x, last.y);
      const after = await page.evaluate(() => {
        const sel = document.querySelector('#source .sel');
        const box = document.getElementById('source').getBoundingClientRect();
        const r = sel && sel.getBoundingClientRect();
        return { marked: sel && sel.textContent, visible: !!r && r.top >= box.top && r.bottom <= box.bottom,
          lines: document.querySelectorAll('#source .ln').length };
      });
      check(after.marked && after.marked.includes(last.value), 'the last function ' + last.value + ' is marked: ' + after.marked);
      check(after.visible, 'and scrolled into view');
      check(after.lines < 500, 'still with only the lines in view drawn: ' + after.lines);
      // A click in the middle of the source selects a node deep inside.
      const middle = await page.evaluate(() => {
        const source = document.getElementById('source');
        source.scrollTop = source.scrollHeight / 2;
        return Math.floor(source.scrollTop / 18) + 10;
      });
      await new Promise((resolve) => setTimeout(resolve, 200));  // the next frame draws the lines
      const text = await page.evaluate((l) => {
        const body = document.querySelector('#source .tx[data-line="' + l + '"]');
        return body ? body.textContent : null;
      }, middle);
      const column = text ? text.search(/[A-Za-z_]/) : -1;
      if (check(column >= 0, 'line ' + (middle + 1) + ' is drawn after scrolling: ' + JSON.stringify(text)) &&
          await clickCharacter(page, middle, column)) {
        const row = await selectedRow(page);
        check(row !== null, 'clicking there selects ' + JSON.stringify(row));
      }
      await page.screenshot({ path: path.join(pages, 'big.png') });
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- Search: text that is not drawn is found ----
    {
      const { page, errors } = await open(browser, 'functions.html');
      const source = fs.readFileSync(path.join(pages, 'functions.sy'), 'utf8');
      const wanted = source.split('\n').findIndex((l) => l.startsWith('int f2000('));
      const functions = source.split('\n').filter((l) => l.startsWith('int f')).length;
      check(wanted > 500, 'int f2000( is on line ' + (wanted + 1) + ', far below the lines drawn');
      await page.keyboard.down('Control');
      await page.keyboard.press('f');
      await page.keyboard.up('Control');
      if (check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'search'),
        'Ctrl+F goes to the search box')) {
      await page.keyboard.type('int f2000(');
      await page.keyboard.press('Enter');
      await frames(page);
      const shown = await foundInView(page);
      check(shown.text === 'int f2000(', 'searching "int f2000(" marks it: ' + JSON.stringify(shown.text));
      check(shown.line === wanted, 'on its line ' + (wanted + 1) + ': ' + (shown.line + 1));
      check(shown.visible, 'and shows it');
      check(shown.status === '1 of 1', 'one match: ' + shown.status);
      // Many matches: counted, and Enter and Shift+Enter step through them.
      await page.click('#search', { clickCount: 3 });
      await page.keyboard.type('RETURN A;');
      await frames(page);
      const first = await foundInView(page);
      check(first.status.endsWith(' of ' + functions), 'every function\'s "return a;", without regard to case: ' + first.status);
      await page.keyboard.press('Enter');
      await frames(page);
      const second = await foundInView(page);
      check(second.line > first.line && second.visible, 'Enter shows the next: line ' + (second.line + 1));
      await page.keyboard.down('Shift');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Shift');
      await frames(page);
      check((await foundInView(page)).line === first.line, 'Shift+Enter the one before');
      await page.click('#search', { clickCount: 3 });
      await page.keyboard.type('no such text');
      check((await foundInView(page)).status === 'not found', 'and says when there is none');
      }
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }

    // ---- One line of many marks ----
    // The work grows with the number of marks: ten times as many marks may
    // cost ten times as much (up to twenty), not a hundred. (Drawn once per
    // mark for each mark, 60,000 took 42 s to load, 32 times 6,000.)
    {
      const costs = {};
      for (const n of [6000, 60000]) {
        const started = Date.now();
        const { page, errors } = await open(browser, 'marks' + n + '.html');
        const loaded = Date.now() - started;
        const marks = await page.evaluate(() => document.querySelectorAll('#source .ln .err').length);
        check(marks === n, n + ' stray characters, ' + marks + ' marks drawn');
        const more = await page.evaluate(() => document.querySelector('#source .ln.error').textContent);
        const rest = /and (\d+) more on this line/.exec(more);
        check(more.split('\u2190').length === 4 && rest && Number(rest[1]) >= n - 3,
          'three messages beside it and how many more: ' + more.slice(-100));
        // Searching '@' marks every character once more, and draws the line again.
        const searched = await page.evaluate(() => {
          const input = document.getElementById('search');
          if (!input) return -1;
          const t = performance.now();
          input.value = '@';
          input.dispatchEvent(new Event('input'));
          return performance.now() - t;
        });
        const hits = await page.evaluate(() => document.querySelectorAll('#source .ln .hit, #source .ln .found').length);
        check(hits === n, 'and the search for "@" marks them all: ' + hits);
        costs[n] = { loaded, searched };
        check(errors.length === 0, 'no script errors: ' + errors.join('; '));
        await page.close();
      }
      const [small, big] = [costs[6000], costs[60000]];
      console.log('     marks: 6,000 load in ' + small.loaded + ' ms, search in ' + Math.round(small.searched) +
        ' ms; 60,000 in ' + big.loaded + ' ms and ' + Math.round(big.searched) + ' ms');
      check(big.loaded < 20 * Math.max(small.loaded, 100), 'ten times the marks load in at most twenty times the time');
      check(big.searched < 20 * Math.max(small.searched, 20), 'and are searched in at most twenty times the time');
    }

    // ---- 3,000,003 lines ----
    {
      const { page, errors } = await open(browser, 'lines.html');
      const error = await page.evaluate(() => {
        const row = document.querySelector('#source .ln.error');
        const box = document.getElementById('source').getBoundingClientRect();
        const r = row && row.getBoundingClientRect();
        return { line: row && row.querySelector('.no').textContent, visible: !!r && r.top >= box.top && r.bottom <= box.bottom,
          marked: row && (row.querySelector('.err, .err-at') || {}).className };
      });
      check(error.line === '3000003', 'the error on line 3,000,003 is drawn: ' + error.line);
      check(error.visible && !!error.marked, 'in view, and marked');
      const at = (where) => page.evaluate(async (where) => {
        const source = document.getElementById('source');
        source.scrollTop = where === 'end' ? source.scrollHeight : where;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const box = source.getBoundingClientRect();
        const shown = [...source.querySelectorAll('.ln')].filter((row) => {
          const r = row.getBoundingClientRect();
          return r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
        }).map((row) => Number(row.querySelector('.no').textContent)).sort((a, b) => a - b);
        return { first: shown[0], last: shown[shown.length - 1], count: shown.length, top: source.scrollTop,
          range: source.scrollHeight - source.clientHeight };
      }, where);
      const top = await at(0);
      check(top.first === 1, 'scrolled to the top, line 1 is in view: ' + top.first);
      const bottom = await at('end');
      check(bottom.last === 3000003, 'scrolled to the end, the last line is in view: ' + bottom.last);
      // One pixel of scrolling never skips a line, anywhere in the range.
      let skipped = 0;
      for (const fraction of [0.1, 0.37, 0.5, 0.82, 0.999]) {
        const p = Math.floor(bottom.range * fraction);
        const here = await at(p), next = await at(p + 1);
        if (!(next.first >= here.first && next.first <= here.last + 1 && here.count > 5)) {
          skipped++;
          console.log('     at ' + p + ': lines ' + here.first + '-' + here.last + ', a pixel on ' + next.first + '-' + next.last);
        }
      }
      check(skipped === 0, 'a pixel of scrolling moves by less than the lines in view, everywhere');
      check(errors.length === 0, 'no script errors: ' + errors.join('; '));
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

run().then(() => {
  console.log(failures ? failures + ' checks failed' : 'all checks passed (screenshots in ' + pages + ')');
  process.exit(failures ? 1 : 0);
}, (e) => {
  console.log('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
