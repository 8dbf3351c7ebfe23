// The page of --emit=html: the source on the left, the tree on the right.
// The data block holds the source text and the tree in pre-order (its form:
// tree.js, which the page carries before this script and which draws the
// tree). Source lines are drawn only where they are in view; tree rows only
// when their parent is opened, so a big program costs little until it is
// explored.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('sysy-data').textContent);
  const text = data.source;
  const kinds = data.kinds;
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, content) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.textContent = content;
    return e;
  };

  // ---- The tree (tree.js) ----

  const nodes = SysyTree.nodes(data);
  const { count, kind, begin, end, fields } = nodes;
  const innermost = nodes.innermost;
  data.tree = null;

  // ---- The source ----

  const lineStart = [0];
  if (text !== null) {
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lineStart.push(at + 1);
  }
  const lineCount = text === null ? 0 : lineStart.length;
  const lineEnd = (l) => {  // without its '\n' and a '\r' before it
    let e = l + 1 < lineCount ? lineStart[l + 1] - 1 : text.length;
    if (e > lineStart[l] && text.charCodeAt(e - 1) === 13) e--;
    return e;
  };
  function lineOf(at) {
    let lo = 0, hi = lineCount - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lineStart[mid] <= at) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  const position = (at) => {
    const l = lineOf(at);
    return (l + 1) + ':' + (at - lineStart[l] + 1);
  };

  const diagnostics = data.diagnostics;
  const diagnosticsOn = new Map();  // line -> diagnostics touching it
  if (text !== null) {
    for (const d of diagnostics) {
      d.line = lineOf(Math.min(d.begin, text.length));
      const last = lineOf(Math.min(Math.max(d.end, d.begin), text.length));
      for (let l = d.line; l <= last; l++) {
        if (!diagnosticsOn.has(l)) diagnosticsOn.set(l, []);
        diagnosticsOn.get(l).push(d);
      }
    }
  }

  // ---- Header ----

  document.title = data.file + ' \u2014 sysy-frontend';
  $('file').textContent = data.file;
  const errors = diagnostics.filter((d) => d.severity === 'error').length;
  const warnings = diagnostics.filter((d) => d.severity === 'warning').length;
  $('summary').textContent = (count ? count + ' nodes' + (data.fold ? ' (folded)' : '') : 'no tree') +
    (errors ? ', ' + errors + (errors === 1 ? ' error' : ' errors') : '') +
    (warnings ? ', ' + warnings + (warnings === 1 ? ' warning' : ' warnings') : '');
  // Each severity's look: errors red, warnings amber, notes grey.
  const look = (d) => (d.severity === 'warning' ? 'warning' : d.severity === 'note' ? 'note' : 'error');
  const markOf = { error: 'err', warning: 'warn', note: 'remark' };
  // The list of messages: the first ones, and how many more (a file of
  // stray bytes has one per byte).
  const listed = 1000;
  {
    const list = $('diagnostics');
    const batch = document.createDocumentFragment();
    diagnostics.slice(0, listed).forEach((d, k) => {
      const item = el('li', look(d),
        (text !== null ? position(Math.min(d.begin, text.length)) + ': ' : '') + d.severity + ': ' + d.message);
      item.dataset.diagnostic = k;
      batch.appendChild(item);
    });
    if (diagnostics.length > listed) batch.appendChild(el('li', 'note', '\u2026 and ' + (diagnostics.length - listed) + ' more'));
    list.appendChild(batch);
    list.addEventListener('click', (event) => {
      const item = event.target.closest('li');
      if (item && item.dataset.diagnostic !== undefined && text !== null) scrollToLine(diagnostics[Number(item.dataset.diagnostic)].line);
    });
  }

  // ---- Source view: only the lines in view are in the document ----

  const source = $('source');
  const lines = $('lines');
  const lineHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--line')) || 18;
  const gutter = String(lineCount).length + 1;
  let selected = -1;

  // Browsers cap an element's height (Chromium at 33,554,432 px, Firefox
  // lower): past this height the scroll range stands for all the lines, each
  // pixel of it for a few of them, and the lines in view are placed where
  // the scroll position maps.
  const tallest = 15000000;
  const fullHeight = lineCount * lineHeight;
  const scaled = fullHeight > tallest;

  if (text === null) {
    source.appendChild(el('div', 'empty', 'The file could not be read.'));
  } else {
    let widest = 0;
    for (let l = 0; l < lineCount; l++) widest = Math.max(widest, lineEnd(l) - lineStart[l]);
    lines.style.height = Math.min(fullHeight, tallest) + 'px';
    lines.style.width = (widest + gutter + 4) + 'ch';
  }

  const linesInView = () => source.clientHeight / lineHeight;
  // The line (with its fraction) at the top of the view.
  function topLine() {
    if (!scaled) return source.scrollTop / lineHeight;
    const range = source.scrollHeight - source.clientHeight;
    return range > 0 ? source.scrollTop / range * Math.max(0, lineCount - linesInView()) : 0;
  }
  function setTopLine(t) {
    if (!scaled) { source.scrollTop = t * lineHeight; return; }
    const range = source.scrollHeight - source.clientHeight;
    const most = Math.max(1, lineCount - linesInView());
    source.scrollTop = Math.round(Math.min(1, Math.max(0, t / most)) * range);
  }

  // ---- Search: over the whole text, not only the lines drawn ----

  const search = { query: '', hits: [], current: -1, capped: false };
  const mostHits = 100000;
  const escapeRegExp = (q) => q.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  // The matches of `query` (without regard to case, as the browser's find)
  // on line l: [from, to] pairs.
  function hitsOn(l) {
    if (!search.query || !search.hits.length) return [];
    const b = lineStart[l], e = lineEnd(l);
    const out = [];
    // The first hit at or after the line's start, by halving.
    let lo = 0, hi = search.hits.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (search.hits[mid] + search.query.length <= b) lo = mid + 1; else hi = mid;
    }
    for (let k = lo; k < search.hits.length && search.hits[k] < e; k++) {
      out.push([search.hits[k], Math.min(search.hits[k] + search.query.length, e), k]);
    }
    return out;
  }

  // ---- Drawing a line ----

  // The diagnostics' marks of line l, made once: [from, to, class] ranges
  // and [at, class] points.
  const diagnosticMarks = new Map();
  function marksOf(l) {
    let made = diagnosticMarks.get(l);
    if (made) return made;
    const b = lineStart[l], e = lineEnd(l);
    made = { ranges: [], points: [], worst: '', messages: [] };
    for (const d of diagnosticsOn.get(l) || []) {
      const kind = look(d);
      if (kind === 'error' || (kind === 'warning' && !made.worst)) made.worst = kind;
      const db = Math.min(d.begin, text.length), de = Math.min(Math.max(d.end, d.begin), text.length);
      const f = Math.max(db, b), t = Math.min(de, e);
      if (f < t) made.ranges.push([f, t, markOf[kind]]);
      else if (l === d.line) made.points.push([Math.min(Math.max(db, b), e), markOf[kind] + '-at']);
      if (d.line === l) made.messages.push(d);
    }
    diagnosticMarks.set(l, made);
    return made;
  }

  // What the selection and the search mark on line l, as a key: a line is
  // drawn again only when its key changes.
  function stateOf(l) {
    let key = '';
    if (selected >= 0) {
      const b = lineStart[l], e = lineEnd(l), sb = begin[selected], se = end[selected];
      if (Math.max(sb, b) < Math.min(se, e) || (sb === se && sb >= b && sb <= e) || (sb < b && se > e)) key += selected;
    }
    if (search.query) {
      const hits = hitsOn(l);
      if (hits.length) key += '/' + search.query + '/' + hits.map((h) => (h[2] === search.current ? '*' : '') + h[0]).join(',');
    }
    return key;
  }

  // The pieces of the text between b and e with the classes of the ranges
  // over each, and the points before them: one sweep over the marks in
  // order, so a line of thousands of marks costs little more than their
  // number.
  function fill(body, b, e, ranges, points) {
    const events = [];  // [at, order, class]: ends (0) before points (1) before starts (2)
    for (const [f, t, cls] of ranges) { events.push([f, 2, cls]); events.push([t, 0, cls]); }
    for (const [p, cls] of points) events.push([p, 1, cls]);
    events.sort((x, y) => x[0] - y[0] || x[1] - y[1]);
    const open = new Map();  // class -> how many of its ranges are open
    let at = b;
    const flush = (to) => {
      if (to <= at) return;
      const classes = [];
      for (const [cls, n] of open) if (n > 0) classes.push(cls);
      const span = el('span', classes.join(' '), text.slice(at, to));
      span.dataset.at = at;
      body.appendChild(span);
      at = to;
    };
    for (const [p, order, cls] of events) {
      flush(p);
      if (order === 2) open.set(cls, (open.get(cls) || 0) + 1);
      else if (order === 0) open.set(cls, open.get(cls) - 1);
      else {
        const mark = el('span', cls);
        mark.dataset.at = p;
        body.appendChild(mark);
      }
    }
    flush(e);
  }

  const shownMessages = 3;
  function drawLine(l) {
    const b = lineStart[l], e = lineEnd(l);
    const row = el('div', 'ln');
    const number = el('span', 'no', String(l + 1));
    number.style.width = gutter + 'ch';
    row.appendChild(number);
    const body = el('span', 'tx');
    body.dataset.line = l;
    row.appendChild(body);
    const diag = marksOf(l);
    const ranges = diag.ranges.slice(), points = diag.points.slice();
    if (selected >= 0) {
      const sb = begin[selected], se = end[selected];
      const f = Math.max(sb, b), t = Math.min(se, e);
      if (f < t) ranges.push([f, t, 'sel']);
      else if (sb === se && sb >= b && sb <= e) points.push([sb, 'sel-at']);
      if (sb < b && se > e) row.classList.add('within');
    }
    for (const [f, t, k] of hitsOn(l)) if (f < t) ranges.push([f, t, k === search.current ? 'found' : 'hit']);
    if (diag.worst) row.classList.add(diag.worst);
    fill(body, b, e, ranges, points);
    diag.messages.slice(0, shownMessages).forEach((d) => {
      row.appendChild(el('span', 'msg' + (look(d) === 'error' ? '' : ' ' + look(d)), '\u2190 ' + d.message));
    });
    if (diag.messages.length > shownMessages) {
      row.appendChild(el('span', 'msg note', '\u2026 and ' + (diag.messages.length - shownMessages) + ' more on this line'));
    }
    return row;
  }

  // The rows drawn, by line, with the state they were drawn in.
  let drawnRows = new Map();
  function drawSource(force) {
    if (text === null) return;
    const top = topLine();
    const first = Math.max(0, Math.floor(top) - 20);
    const last = Math.min(lineCount, Math.ceil(top + linesInView()) + 20);
    const rows = new Map();
    let changed = force === 'all';
    for (let l = first; l < last; l++) {
      const state = stateOf(l);
      const old = drawnRows.get(l);
      let row;
      if (old && old.state === state && force !== 'all') {
        row = old.row;
      } else {
        row = drawLine(l);
        changed = true;
      }
      // Unscaled, a line's place is fixed; scaled, it follows the view, and
      // no row may reach past the scroll range (it would lengthen it).
      const at = scaled ? source.scrollTop + (l - top) * lineHeight : l * lineHeight;
      if (scaled && (at < 0 || at + lineHeight > tallest)) continue;
      row.style.top = at + 'px';
      rows.set(l, { row, state });
    }
    if (changed || rows.size !== drawnRows.size || first !== drawnRows.first) {
      const batch = document.createDocumentFragment();
      for (const { row } of rows.values()) batch.appendChild(row);
      lines.replaceChildren(batch);
    }
    drawnRows = rows;
    drawnRows.first = first;
  }
  let pending = false;
  source.addEventListener('scroll', () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; drawSource(false); });
  });
  window.addEventListener('resize', () => drawSource(false));

  function scrollToLine(l) {
    const top = topLine(), view = linesInView();
    if (l < top || l + 1 > top + view) setTopLine(Math.max(0, l - view / 3));
    drawSource(false);
  }

  // ---- The search box ----

  if (text !== null) {
    const box = el('span', 'search');
    const input = el('input');
    input.id = 'search';
    input.type = 'search';
    input.placeholder = 'Find in the source';
    input.setAttribute('aria-label', 'Find in the source');
    const status = el('span', 'found-count');
    status.id = 'search-status';
    box.appendChild(input);
    box.appendChild(status);
    $('summary').after(box);

    const show = () => {
      if (!search.query) { status.textContent = ''; return; }
      status.textContent = search.hits.length ? (search.current + 1) + ' of ' + search.hits.length + (search.capped ? '+' : '')
        : 'not found';
      if (search.current < 0) { drawSource(false); return; }
      const at = search.hits[search.current];
      const l = lineOf(at);
      const top = topLine(), view = linesInView();
      if (l < top + 1 || l + 2 > top + view) setTopLine(Math.max(0, l - view / 2));
      drawSource(false);
      // Sideways too, for a long line.
      const found = lines.querySelector('.found');
      if (found) {
        const r = found.getBoundingClientRect(), area = source.getBoundingClientRect();
        const numbers = lines.querySelector('.no');
        const left = area.left + (numbers ? numbers.getBoundingClientRect().width : 0);
        if (r.left < left || r.right > area.right) source.scrollLeft += r.left - left - (area.right - left) / 3;
      }
    };
    // Finds every match, and makes current the first at or after `from`.
    const find = (query, from) => {
      search.query = query;
      search.hits = [];
      search.capped = false;
      search.current = -1;
      if (query) {
        const pattern = new RegExp(escapeRegExp(query), 'gi');
        for (let m; (m = pattern.exec(text));) {
          if (search.hits.length === mostHits) { search.capped = true; break; }
          search.hits.push(m.index);
        }
        if (search.hits.length) {
          const next = search.hits.findIndex((h) => h >= from);
          search.current = next < 0 ? 0 : next;
        }
      }
      show();
    };
    const step = (by) => {
      if (!search.hits.length) return;
      search.current = (search.current + by + search.hits.length) % search.hits.length;
      show();
    };
    input.addEventListener('input', () => find(input.value, lineStart[Math.min(lineCount - 1, Math.ceil(topLine()))]));
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        if (input.value !== search.query) find(input.value, 0);
        else step(event.shiftKey ? -1 : 1);
      } else if (event.key === 'Escape') {
        input.value = '';
        find('', 0);
        input.blur();
      }
    });
    // The browser's own find sees only the lines drawn: Ctrl+F (Cmd+F) comes
    // here; F3 and Ctrl+G go on to the next match.
    window.addEventListener('keydown', (event) => {
      const key = event.key.toLowerCase();
      if ((event.ctrlKey || event.metaKey) && key === 'f') {
        event.preventDefault();
        input.focus();
        input.select();
      } else if (event.key === 'F3' || ((event.ctrlKey || event.metaKey) && key === 'g')) {
        event.preventDefault();
        step(event.shiftKey ? -1 : 1);
      }
    });
  }

  // The character under a click in the source, or -1.
  function characterAt(x, y) {
    let container, offset;
    if (document.caretRangeFromPoint) {
      const r = document.caretRangeFromPoint(x, y);
      if (!r) return -1;
      container = r.startContainer; offset = r.startOffset;
    } else if (document.caretPositionFromPoint) {
      const p = document.caretPositionFromPoint(x, y);
      if (!p) return -1;
      container = p.offsetNode; offset = p.offset;
    } else {
      return -1;
    }
    const holder = container.nodeType === Node.TEXT_NODE ? container.parentElement : container;
    const span = holder && holder.closest('[data-at]');
    if (!span || !span.closest('.tx')) {
      // Past the end of a line's text: its last character.
      const body = holder && holder.closest('.ln') && holder.closest('.ln').querySelector('.tx');
      if (!body) return -1;
      const l = Number(body.dataset.line);
      return Math.max(lineStart[l], lineEnd(l) - 1);
    }
    let at = Number(span.dataset.at) + (container.nodeType === Node.TEXT_NODE ? offset : 0);
    // The caret falls between characters: take the one the click is on.
    if (container.nodeType === Node.TEXT_NODE && offset > 0) {
      const r = document.createRange();
      r.setStart(container, offset - 1);
      r.setEnd(container, offset);
      const box = r.getBoundingClientRect();
      if (x >= box.left && x <= box.right) at--;
    }
    return at;
  }

  source.addEventListener('click', (event) => {
    if (!count) return;
    const at = characterAt(event.clientX, event.clientY);
    if (at < 0) return;
    select(innermost(at), false);
  });

  // ---- Tree view: rows are made when their parent opens (tree.js) ----

  const tree = $('tree');
  // A declaration is a byte offset: shown as its line and column, a link
  // that selects the declaring node.
  const declarationLink = (k, v) =>
    k === 'declaration' && typeof v === 'number' && text !== null
      ? {
          text: position(units(v)),
          go: () => {
            const j = declarationOf(units(v));
            if (j >= 0) select(j, true);
          },
        }
      : null;
  const mark = SysyTree.view(tree, nodes, (at) => (text !== null ? position(at) : ''), (i) => select(i, true),
                             declarationLink);

  // An analysed program's facts of the selected node, in the header: its
  // type and value, and the declaration its name refers to, which a click
  // selects.
  const factsLine = el('span', null);
  factsLine.id = 'facts';
  $('summary').after(factsLine);
  const declaring = new Set(['ConstDef', 'VarDef', 'FuncFParam', 'FuncDef']);
  // A byte offset of the file (the analysis counts bytes) as a place in
  // the text as the page has it.
  function units(bytes) {
    if (text === null) return 0;
    let b = 0, u = 0;
    while (u < text.length && b < bytes) {
      const c = text.codePointAt(u);
      b += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      u += c >= 0x10000 ? 2 : 1;
    }
    return u;
  }
  function declarationOf(at) {
    for (let j = 0; j < count; j++) if (begin[j] === at && declaring.has(kinds[kind[j]])) return j;
    return -1;
  }
  function showFacts(i) {
    factsLine.textContent = '';
    const f = i >= 0 ? fields[i] : null;
    if (!f) return;
    if (f.type !== undefined) factsLine.appendChild(el('span', 'fact', 'type ' + f.type));
    if (f.value !== undefined) factsLine.appendChild(el('span', 'fact', 'value ' + f.value));
    if (f.initial !== undefined) {
      const all = [].concat(f.initial);
      const shown = all.length > 32 ? all.slice(0, 32).join(' ') + ' \u2026' : all.join(' ');
      factsLine.appendChild(el('span', 'fact', 'initial ' + (Array.isArray(f.initial) ? '{' + shown + '}' : shown)));
    }
    if (f.declaration === 'runtime') {
      factsLine.appendChild(el('span', 'fact', 'declared in the runtime library'));
    } else if (typeof f.declaration === 'number') {
      const go = el('a', 'fact declaration', 'declared at ' + position(units(f.declaration)));
      go.href = '#';
      go.addEventListener('click', (event) => {
        event.preventDefault();
        const j = declarationOf(units(f.declaration));
        if (j >= 0) select(j, true);
      });
      factsLine.appendChild(go);
    }
  }

  function select(i, scrollSource) {
    selected = i;
    showFacts(i);
    mark(i);
    if (i < 0) { drawSource(false); return; }
    if (scrollSource && text !== null) scrollToLine(lineOf(begin[i]));
    drawSource(false);
  }

  // ---- Start ----

  if (!count) {
    tree.appendChild(el('div', 'empty', text === null ? 'No tree: the file could not be read.'
      : 'No tree: the parse failed (see the marked place in the source).'));
  }
  const firstError = diagnostics.find((d) => d.severity === 'error');
  if (firstError && text !== null) scrollToLine(firstError.line);
  drawSource('all');
  document.body.dataset.ready = 'true';
}());
