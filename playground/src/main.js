// The playground: an editor, and beside it what the front end says of the
// text, from the worker (worker.js, the core in WebAssembly) as it is typed.
// Every text shown comes from the program or the link, so every one goes in
// through textContent, never as markup.
import { EditorState, ChangeSet, Annotation } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection,
  highlightSpecialChars, hoverTooltip,
} from '@codemirror/view';
import { defaultKeymap, history as undoHistory, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, indentOnInput } from '@codemirror/language';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { sysyLanguage } from './language.js';
import { LineIndex } from './positions.js';
import { flatData, unitsOf } from './tree_data.js';
import { examples } from './examples.js';
import * as share from './share.js';
import { Worker as Checker } from './worker_client.js';

const $ = (id) => document.getElementById(id);
const el = (tag, cls, content) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (content !== undefined) e.textContent = content;
  return e;
};

const checker = new Checker('worker.js', (message) => say(message, 'error'));

function say(message, kind) {
  const status = $('status');
  status.textContent = message;
  status.className = kind || '';
}

// ---- The updates: one at a time, the newest text next ----

// The text of the answers shown, the answers, and the changes made to the
// editor's text since (to place the answers in the text as it is now).
let shown = null;
let inFlight = null;    // the text whose diagnostics are awaited: {text, changes, typedAt}
let pumping = false;    // an update of some kind is awaited
let restTimer = 0;      // a whole update waits for a pause in the typing
const bigText = 100000; // characters
let typedAt = 0;
const fromTree = Annotation.define();
const timings = [];     // keystroke to diagnostics shown, in ms, the last 100
let readyAt = 0;        // the first answers shown, in ms from the page's start

// When the last key went down: a keystroke's time starts there.
let keyAt = -Infinity;
window.addEventListener('keydown', (event) => { keyAt = event.timeStamp; }, true);

function edited(changes) {
  const at = performance.now();
  typedAt = at - keyAt < 1000 ? keyAt : at;
  if (shown) shown.changes = shown.changes.compose(changes);
  if (inFlight) inFlight.changes = inFlight.changes.compose(changes);
  pump();
}

// Asks the worker for what is missing, one request at a time, until the
// answers are of the text as it is: first the diagnostics alone (a tenth
// of the work), then their fix-its, then the rest (the outputs and the
// tree) when a panel shows it. The worker answers in order, each for the
// last text it was given, so a request waits for the one before.
async function pump() {
  if (pumping) return;
  pumping = true;
  try {
    for (;;) {
      if (!shown || !shown.changes.empty) {
        const text = view.state.doc.toString();
        const mine = { text, changes: ChangeSet.empty(text.length), typedAt };
        inFlight = mine;
        say('Checking\u2026', 'busy');
        let result = null, failure;
        try {
          result = await checker.call('update', { text, only: ['diagnostics'] });
        } catch (error) {
          failure = String(error.message);  // the text's answer: the marks of an older text go
        }
        inFlight = null;
        show(mine, result, failure);
        if (!failure && shown.diagnostics.length) await askFixes(shown);
      } else if (!shown.failure && !shown.whole && current !== 'problems') {
        const mine = shown;
        // A big text's whole update waits for a pause in the typing: it
        // would hold back the next keystroke's diagnostics.
        const quiet = performance.now() - typedAt;
        if (mine.text.length > bigText && quiet < 300) {
          clearTimeout(restTimer);
          restTimer = setTimeout(() => { restTimer = 0; pump(); }, 300 - quiet);
          break;
        }
        let result = null;
        try {
          result = await checker.call('update', { text: mine.text });
        } catch (error) {
          mine.restFailure = String(error.message);
        }
        mine.whole = true;
        if (result) Object.assign(mine.result, { firstWay: result.firstWay, human: result.human, tree: result.tree });
        panels.output.dirty = panels.messages.dirty = panels.tree.dirty = true;
        if (shown === mine) drawPanel(true);
      } else {
        break;
      }
    }
  } finally {
    pumping = false;
  }
}

// The fix-its of the text shown.
async function askFixes(mine) {
  let actions;
  try {
    actions = await checker.call('codeActions', {
      range: { start: { line: 0, character: 0 }, end: { line: mine.index.starts.length, character: 0 } },
    });
  } catch (error) {
    return;
  }
  if (shown !== mine || !Array.isArray(actions)) return;
  mine.actions = actions;
  putDiagnostics();
}

// An offset of the shown text, in the editor's text as it is now.
const now = (offset, assoc) => shown.changes.mapPos(offset, assoc);

const severities = { 1: 'error', 2: 'warning', 3: 'info', 4: 'hint' };
const lintSeverity = { error: 'error', warning: 'warning', info: 'info', hint: 'hint' };

// The answers to the text sent, or the reason there are none (`failure`).
function show(sent, result, failure) {
  const index = new LineIndex(sent.text);
  shown = { text: sent.text, changes: sent.changes, result: result || {}, index, actions: [], failure };
  result = shown.result;
  const diagnostics = Array.isArray(result.diagnostics) ? result.diagnostics : [];
  shown.diagnostics = diagnostics.map((d) => ({
    from: index.offset(d.range && d.range.start),
    to: index.offset(d.range && d.range.end),
    severity: severities[d.severity] || 'error',
    message: String(d.message),
    lsp: d,
  }));
  putDiagnostics();
  if (sent.typedAt) {
    // Up to the frame that draws them.
    requestAnimationFrame(() => {
      timings.push(performance.now() - sent.typedAt);
      if (timings.length > 100) timings.shift();
    });
  }
  const errors = shown.diagnostics.filter((d) => d.severity === 'error').length;
  const warnings = shown.diagnostics.filter((d) => d.severity === 'warning').length;
  if (failure) say('The checker failed: ' + failure, 'error');
  else say(errors || warnings
    ? [errors && errors + (errors === 1 ? ' error' : ' errors'), warnings && warnings + (warnings === 1 ? ' warning' : ' warnings')]
      .filter(Boolean).join(', ')
    : 'No problems', errors ? 'bad' : 'good');
  panels.output.dirty = panels.messages.dirty = panels.tree.dirty = true;
  drawPanel(true);
  document.body.dataset.version = String(Number(document.body.dataset.version || 0) + 1);
  if (!document.body.dataset.ready) readyAt = performance.now();
  document.body.dataset.ready = 'true';
}

// The code actions that fix diagnostic d.
function fixesOf(d) {
  const same = (x) => x && x.message === d.lsp.message && x.code === d.lsp.code &&
    JSON.stringify(x.range) === JSON.stringify(d.lsp.range);
  return shown.actions.filter((a) => a && a.edit && Array.isArray(a.diagnostics) && a.diagnostics.some(same));
}

function applyFix(action) {
  if (!shown) return;
  const edits = [];
  for (const list of Object.values(action.edit.changes || {})) if (Array.isArray(list)) edits.push(...list);
  const changes = edits.map((e) => ({
    from: now(shown.index.offset(e.range.start), -1),
    to: now(shown.index.offset(e.range.end), 1),
    insert: String(e.newText),
  })).map((c) => (c.to < c.from ? { ...c, to: c.from } : c)).sort((a, b) => a.from - b.from);
  view.dispatch({ changes, userEvent: 'input.fix' });
  view.focus();
}

function putDiagnostics() {
  const marks = shown.diagnostics.map((d) => {
    const from = now(d.from, 1), to = Math.max(from, now(d.to, -1));
    return {
      from, to, severity: lintSeverity[d.severity] || 'error', message: d.message, source: 'sysy',
      actions: fixesOf(d).map((a) => ({ name: String(a.title), apply: () => applyFix(a) })),
    };
  });
  view.dispatch(setDiagnostics(view.state, marks));
  drawProblems();
}

// The list, with each message's notes and fix-its.
const mostListed = 1000;
function drawProblems() {
  const list = $('problems');
  const batch = document.createDocumentFragment();
  const go = (offset) => {
    const at = now(offset, 1);
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    view.focus();
  };
  shown.diagnostics.slice(0, mostListed).forEach((d, k) => {
    const item = el('li', d.severity);
    item.dataset.diagnostic = k;
    const head = el('div', 'head');
    head.appendChild(el('span', 'where', shown.index.place(d.from)));
    head.appendChild(el('span', 'severity', d.severity));
    head.appendChild(el('span', 'message', d.message));
    head.addEventListener('click', () => go(d.from));
    item.appendChild(head);
    const notes = Array.isArray(d.lsp.relatedInformation) ? d.lsp.relatedInformation : [];
    if (notes.length) {
      const ul = el('ul', 'notes');
      for (const n of notes) {
        const at = shown.index.offset(n.location && n.location.range && n.location.range.start);
        const li = el('li', 'note');
        li.appendChild(el('span', 'where', shown.index.place(at)));
        li.appendChild(el('span', 'severity', 'note'));
        li.appendChild(el('span', 'message', String(n.message)));
        li.addEventListener('click', () => go(at));
        ul.appendChild(li);
      }
      item.appendChild(ul);
    }
    for (const a of fixesOf(d)) {
      const button = el('button', 'fix', 'Fix: ' + String(a.title));
      button.type = 'button';
      button.addEventListener('click', () => applyFix(a));
      item.appendChild(button);
    }
    batch.appendChild(item);
  });
  if (shown.diagnostics.length > mostListed) {
    batch.appendChild(el('li', 'more', '\u2026 and ' + (shown.diagnostics.length - mostListed) + ' more'));
  }
  if (shown.failure) batch.appendChild(el('li', 'error', 'The checker could not analyse this text: ' + shown.failure + '.'));
  else if (!shown.diagnostics.length) batch.appendChild(el('li', 'none', 'No problems.'));
  list.replaceChildren(batch);
  $('problems-count').textContent = shown.diagnostics.length ? String(shown.diagnostics.length) : '';
}

// ---- The panels: drawn when they are in view ----

const panels = {
  problems: { dirty: false },
  tree: { dirty: false },
  output: { dirty: false },
  messages: { dirty: false },
};
let current = 'problems';

function choosePanel(name) {
  current = name;
  for (const tab of document.querySelectorAll('[data-panel]')) {
    const on = tab.dataset.panel === name;
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    $(tab.dataset.panel).hidden = !on;
  }
  drawPanel();
  pump();
}

// A panel shows this much of a stream; the rest is there to copy.
const mostShown = 4 << 20;
function putStream(id, text) {
  const out = $(id);
  text = String(text || '');
  out.textContent = text.length > mostShown ? text.slice(0, mostShown) : text;
  out.dataset.cut = text.length > mostShown ? String(text.length - mostShown) : '';
}

// A big tree waits for a pause in the typing: reading and drawing it takes
// the page's thread for a while.
let treeTimer = 0;
const bigTree = 1 << 20;  // characters of its JSON

function drawPanel(afterUpdate) {
  clearTimeout(treeTimer);
  treeTimer = 0;
  if (!shown || !panels[current].dirty) return;
  // The outputs and the tree come with the text's whole update (pump):
  // until then the panel shows the last ones it had.
  if (current !== 'problems' && !shown.whole && !shown.failure) return;
  const doc = shown.result.tree;
  if (current === 'tree' && afterUpdate && typeof doc === 'string' && doc.length > bigTree) {
    treeTimer = setTimeout(() => { treeTimer = 0; drawPanel(false); }, 300);
    return;
  }
  panels[current].dirty = false;
  const r = shown.result;
  const failure = shown.failure || shown.restFailure;
  const none = failure ? { stdout: '', stderr: '(none: ' + failure + ')', status: '\u2014' } : {};
  if (current === 'output') {
    const first = r.firstWay || none;
    putStream('first-stdout', first.stdout);
    putStream('first-stderr', first.stderr);
    $('first-status').textContent = 'exit status ' + first.status;
  } else if (current === 'messages') {
    const human = r.human || none;
    putStream('human-stderr', human.stderr);
    $('human-status').textContent = 'exit status ' + human.status;
  } else if (current === 'tree') {
    drawTree();
  }
}

// ---- The tree: the page view's (tree.js), linked both ways with the text ----

let tree = null;  // {nodes, mark, place: an offset of the shown text}

function drawTree() {
  const holder = $('tree-view');
  const fresh = el('div', 'tree');
  fresh.tabIndex = 0;
  tree = null;
  let doc = shown.result.tree;
  if (typeof doc === 'string') doc = JSON.parse(doc);
  const root = doc && typeof doc === 'object' ? doc.tree : null;
  if (!root) {
    const failure = shown.failure || shown.restFailure;
    fresh.appendChild(el('div', 'empty', failure ? 'No tree: ' + failure + '.'
      : 'No tree: the parse failed (see the problems).'));
    holder.replaceChildren(fresh);
    return;
  }
  // The core's document is not folded; the page view's tree is.
  const nodes = SysyTree.nodes(flatData(root, unitsOf(shown.text), !doc.fold));
  const index = shown.index;
  const made = { nodes, mark: null, text: shown.text };
  made.mark = SysyTree.view(fresh, nodes, (at) => index.place(at), (i) => {
    made.mark(i);
    if (!shown || shown.text !== made.text) return;
    view.dispatch({
      selection: { anchor: now(nodes.begin[i], 1), head: now(nodes.end[i], -1) },
      scrollIntoView: true, annotations: fromTree.of(true),
    });
  });
  holder.replaceChildren(fresh);
  tree = made;
  markCursor();
}

// The cursor's node, while the tree is of the text as it is.
function markCursor() {
  if (!tree || !shown || shown.text !== tree.text || !shown.changes.empty) return;
  tree.mark(tree.nodes.innermost(view.state.selection.main.head));
}

// ---- Hover: the server's answer for a name ----

const hover = hoverTooltip(async (editor, pos) => {
  // Asked behind an update of the same text at most: the worker answers on
  // the last text it was given.
  if (!shown || !shown.changes.empty || inFlight) return null;
  const mine = shown;
  let answer;
  try {
    answer = await checker.call('hover', mine.index.position(pos));
  } catch (e) {
    return null;
  }
  if (!answer || shown !== mine || !mine.changes.empty) return null;
  const contents = answer.contents;
  const text = typeof contents === 'string' ? contents : contents && contents.value !== undefined ? contents.value
    : Array.isArray(contents) ? contents.map((c) => (typeof c === 'string' ? c : c.value)).join('\n\n') : '';
  if (!text) return null;
  const from = answer.range ? mine.index.offset(answer.range.start) : pos;
  const to = answer.range ? mine.index.offset(answer.range.end) : pos;
  return {
    pos: from, end: to, above: true,
    create: () => {
      const dom = el('div', 'hover');
      dom.appendChild(el('pre', null, text.replace(/\n+$/, '')));
      return { dom };
    },
  };
}, { hoverTime: 250 });

// ---- The editor ----

const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      // The text as typed, every '\r' kept: it is the file the front end reads.
      EditorState.lineSeparator.of('\n'),
      lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), undoHistory(), drawSelection(),
      indentOnInput(), bracketMatching(), highlightActiveLine(), highlightSelectionMatches(),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
      sysyLanguage, lintGutter(), hover,
      EditorView.updateListener.of((update) => {
        if (update.docChanged) {
          edited(update.changes);
          if (!update.transactions.some((t) => t.annotation(loaded))) scheduleLink();
        } else if (update.selectionSet && !update.transactions.some((t) => t.annotation(fromTree))) {
          markCursor();
        }
      }),
    ],
  }),
});

// A program of its own, from a link or the examples: the address holds the
// link it came from, or none.
const loaded = Annotation.define();
function load(text, fromLink) {
  if (!fromLink) {
    clearTimeout(linkTimer);
    lastLink = '';
    if (location.hash) history.replaceState(null, '', location.href.split('#')[0]);
  }
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: 0 },
    annotations: loaded.of(true),
  });
}

// ---- The share link ----

let linkTimer = 0;
let lastLink = '';
function scheduleLink() {
  clearTimeout(linkTimer);
  linkTimer = setTimeout(updateLink, 800);
}
async function updateLink() {
  const code = await share.encode(view.state.doc.toString());
  lastLink = code;
  const url = location.href.split('#')[0] + '#' + code;
  history.replaceState(null, '', url);
  return url;
}

async function openLink() {
  const fragment = location.hash.slice(1);
  if (!fragment || fragment === lastLink) return false;
  try {
    const text = await share.decode(fragment);
    if (text === null) return false;
    lastLink = fragment;
    load(text, true);
    $('notice').textContent = '';
    return true;
  } catch (e) {
    $('notice').textContent = 'The link\u2019s program could not be opened: ' + e.message + '.';
    return false;
  }
}

// ---- Start ----

{
  const select = $('examples');
  examples.forEach((x, k) => {
    const option = el('option', null, x.name);
    option.value = String(k);
    select.appendChild(option);
  });
  select.addEventListener('change', () => {
    const x = examples[Number(select.value)];
    if (x) load(x.text);
    view.focus();
  });
  $('share').addEventListener('click', async () => {
    clearTimeout(linkTimer);
    const url = await updateLink();
    const field = $('share-link');
    field.hidden = false;
    field.value = url;
    field.select();
    try { await navigator.clipboard.writeText(url); $('notice').textContent = 'Link copied.'; } catch (e) { /* shown to copy by hand */ }
  });
  for (const tab of document.querySelectorAll('[data-panel]')) {
    tab.addEventListener('click', () => choosePanel(tab.dataset.panel));
  }
  window.addEventListener('hashchange', () => { openLink(); });
  choosePanel('problems');
  openLink().then((opened) => {
    if (!opened) load(examples[0].text);
  });
}

// For the tests and the benchmark: the editor, and the keystroke-to-
// diagnostics times.
window.playground = {
  view,
  timings,
  readyAt: () => readyAt,
  diagnostics: () => (shown ? shown.diagnostics.map((d) => ({ from: now(d.from, 1), to: now(d.to, -1), severity: d.severity, message: d.message })) : []),
  result: () => (shown ? shown.result : null),
  // The answers shown are of the text as it is, and none is awaited.
  settled: () => !pumping && !!shown && shown.changes.empty && !treeTimer && !restTimer,
};
