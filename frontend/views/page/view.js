// The page of --emit=html: the source on the left, the tree on the right.
// The data block holds the source text and the tree in pre-order, seven
// entries per node: class, member (2 x index + 1 for a list element; -1 for
// the root), begin, end (in characters of the text), number of children,
// value (0 for none) and the classes folded into it (0 for none). Source
// lines are drawn only where they are in view; tree rows only when their
// parent is opened, so a big program costs little until it is explored.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('sysy-data').textContent);
  const text = data.source;
  const kinds = data.kinds;
  const members = data.members;
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, content) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.textContent = content;
    return e;
  };

  // ---- The tree ----

  const flat = data.tree || [];
  const count = flat.length / 7;
  const kind = new Uint8Array(count);
  const member = new Int32Array(count);
  const begin = new Uint32Array(count);
  const end = new Uint32Array(count);
  const kids = new Uint32Array(count);
  const parent = new Int32Array(count);
  const depth = new Uint32Array(count);
  const after = new Uint32Array(count);  // one past the node's last descendant
  const value = new Array(count);
  const folded = new Array(count);
  {
    // No recursion: a tree may be thousands of levels deep.
    const open = [];
    const left = new Uint32Array(count);
    for (let i = 0; i < count; i++) {
      const o = 7 * i;
      kind[i] = flat[o];
      member[i] = flat[o + 1];
      begin[i] = flat[o + 2];
      end[i] = flat[o + 3];
      kids[i] = flat[o + 4];
      value[i] = flat[o + 5] || '';
      folded[i] = flat[o + 6] || null;
      const up = open.length ? open[open.length - 1] : -1;
      parent[i] = up;
      depth[i] = up < 0 ? 0 : depth[up] + 1;
      if (up >= 0) left[up]--;
      left[i] = kids[i];
      open.push(i);
      while (open.length && left[open[open.length - 1]] === 0) after[open.pop()] = i + 1;
    }
  }
  data.tree = null;
  // An analysed program's facts by node number: type, value, initial
  // values, and the offset of the declaration a name refers to.
  const facts = data.facts || {};
  const declaring = new Set(['ConstDef', 'VarDef', 'FuncFParam', 'FuncDef']);

  function* childrenOf(i) {
    for (let c = i + 1; c < after[i]; c = after[c]) yield c;
  }

  // The innermost node whose text holds character `at`.
  function innermost(at) {
    if (!count || at < begin[0] || at >= end[0]) return count ? 0 : -1;
    let n = 0;
    for (;;) {
      let inner = -1;
      for (const c of childrenOf(n)) {
        if (begin[c] <= at && at < end[c]) { inner = c; break; }
        if (begin[c] > at) break;  // the children come in the order of their text
      }
      if (inner < 0) return n;
      n = inner;
    }
  }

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
  $('summary').textContent = (count ? count + ' nodes' + (data.fold ? ' (folded)' : '') : 'no tree') +
    (errors ? ', ' + errors + (errors === 1 ? ' error' : ' errors') : '');
  for (const d of diagnostics) {
    const item = el('li', d.severity === 'note' ? 'note' : 'error',
      (text !== null ? position(Math.min(d.begin, text.length)) + ': ' : '') + d.severity + ': ' + d.message);
    if (text !== null) item.addEventListener('click', () => { scrollToLine(d.line); });
    $('diagnostics').appendChild(item);
  }

  // ---- Source view: only the lines in view are in the document ----

  const source = $('source');
  const lines = $('lines');
  const lineHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--line')) || 18;
  const gutter = String(lineCount).length + 1;
  let selected = -1;

  if (text === null) {
    source.appendChild(el('div', 'empty', 'The file could not be read.'));
  } else {
    let widest = 0;
    for (let l = 0; l < lineCount; l++) widest = Math.max(widest, lineEnd(l) - lineStart[l]);
    lines.style.height = lineCount * lineHeight + 'px';
    lines.style.width = (widest + gutter + 4) + 'ch';
  }

  // One piece of a line: its text, where it starts and what marks it.
  function piece(line, from, to, classes) {
    const span = el('span', classes.join(' '), text.slice(from, to));
    span.dataset.at = from;
    line.appendChild(span);
  }

  function drawLine(l) {
    const b = lineStart[l], e = lineEnd(l);
    const row = el('div', 'ln');
    row.style.top = l * lineHeight + 'px';
    const number = el('span', 'no', String(l + 1));
    number.style.width = gutter + 'ch';
    row.appendChild(number);
    const body = el('span', 'tx');
    body.dataset.line = l;
    row.appendChild(body);
    // Marks: [from, to, class]; an empty range is a point mark.
    const marks = [];
    const points = [];
    if (selected >= 0) {
      const sb = begin[selected], se = end[selected];
      const f = Math.max(sb, b), t = Math.min(se, e);
      if (f < t) marks.push([f, t, 'sel']);
      else if (sb === se && sb >= b && sb <= e) points.push([sb, 'sel-at']);
      if (sb < b && se > e) row.classList.add('within');
    }
    const here = diagnosticsOn.get(l) || [];
    for (const d of here) {
      if (d.severity === 'error') row.classList.add('error');
      const db = Math.min(d.begin, text.length), de = Math.min(Math.max(d.end, d.begin), text.length);
      const f = Math.max(db, b), t = Math.min(de, e);
      if (f < t) marks.push([f, t, 'err']);
      else if (l === d.line) points.push([Math.min(Math.max(db, b), e), 'err-at']);
    }
    const cuts = new Set([b, e]);
    for (const [f, t] of marks) { cuts.add(f); cuts.add(t); }
    for (const [p] of points) cuts.add(p);
    const sorted = [...cuts].filter((c) => c >= b && c <= e).sort((x, y) => x - y);
    for (let k = 0; k < sorted.length; k++) {
      const from = sorted[k];
      for (const [p, cls] of points) {
        if (p === from) {
          const mark = el('span', cls);
          mark.dataset.at = p;
          body.appendChild(mark);
        }
      }
      if (k + 1 < sorted.length) {
        const to = sorted[k + 1];
        const classes = marks.filter(([f, t]) => f <= from && to <= t).map((m) => m[2]);
        piece(body, from, to, classes);
      }
    }
    for (const d of here) {
      if (d.line === l) row.appendChild(el('span', 'msg' + (d.severity === 'note' ? ' note' : ''), '\u2190 ' + d.message));
    }
    return row;
  }

  let drawn = '';
  function drawSource(force) {
    if (text === null) return;
    const first = Math.max(0, Math.floor(source.scrollTop / lineHeight) - 20);
    const last = Math.min(lineCount, Math.ceil((source.scrollTop + source.clientHeight) / lineHeight) + 20);
    const key = first + ':' + last;
    if (!force && key === drawn) return;
    drawn = key;
    const batch = document.createDocumentFragment();
    for (let l = first; l < last; l++) batch.appendChild(drawLine(l));
    lines.replaceChildren(batch);
  }
  let pending = false;
  source.addEventListener('scroll', () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; drawSource(false); });
  });
  window.addEventListener('resize', () => drawSource(false));

  function scrollToLine(l) {
    const top = l * lineHeight;
    if (top < source.scrollTop || top + lineHeight > source.scrollTop + source.clientHeight) {
      source.scrollTop = Math.max(0, top - source.clientHeight / 3);
    }
    drawSource(false);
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

  // ---- Tree view: rows are made when their parent opens ----

  const tree = $('tree');
  const rowOf = new Map();
  const opened = new Uint8Array(count);
  const shown = new Uint32Array(count);  // children with a row, per opened node
  const chunk = 500;

  function label(i) {
    const row = el('div', 'row');
    row.dataset.node = i;
    row.setAttribute('role', 'treeitem');
    row.style.paddingLeft = depth[i] * 16 + 4 + 'px';
    row.appendChild(el('span', 'toggle', kids[i] ? '\u25b8' : ''));
    if (member[i] >= 0 && (member[i] & 1) === 0) row.appendChild(el('span', 'member', members[member[i] >> 1] + ':'));
    row.appendChild(el('span', 'kind', kinds[kind[i]]));
    if (value[i]) {
      const v = value[i].length > 80 ? value[i].slice(0, 79) + '\u2026' : value[i];
      row.appendChild(el('span', 'value', v));
    }
    if (text !== null) row.appendChild(el('span', 'at', position(begin[i])));
    let title = kinds[kind[i]] + (value[i] ? ' ' + value[i] : '');
    if (text !== null) title += '\n' + position(begin[i]) + '\u2013' + position(end[i]);
    if (folded[i]) title += '\nfolded: ' + folded[i].map((k) => kinds[k]).join(' \u203a ');
    const f = facts[i];
    if (f && f.t) {
      title += '\ntype: ' + f.t;
      row.appendChild(el('span', 'type', f.t));
    }
    row.title = title;
    if (kids[i]) row.setAttribute('aria-expanded', 'false');
    rowOf.set(i, row);
    return row;
  }

  // The last row of what is shown of `i`'s subtree.
  function lastRow(i) {
    let row = rowOf.get(i);
    while (row.nextElementSibling) {
      const next = row.nextElementSibling;
      const n = next.dataset.node;
      const d = n !== undefined ? depth[Number(n)] : Number(next.dataset.depth);
      if (d <= depth[i]) break;
      row = next;
    }
    return row;
  }

  function showMore(i) {
    const batch = document.createDocumentFragment();
    let k = 0, made = 0;
    for (const c of childrenOf(i)) {
      if (k++ < shown[i]) continue;
      if (made === chunk) break;
      batch.appendChild(label(c));
      made++;
    }
    shown[i] += made;
    const anchor = lastRow(i);
    const old = anchor.classList.contains('more') ? anchor : null;
    const rest = kids[i] - shown[i];
    if (rest > 0) {
      const more = el('div', 'row more', '\u2026 ' + rest + ' more');
      more.dataset.depth = depth[i] + 1;
      more.dataset.more = i;
      more.style.paddingLeft = (depth[i] + 1) * 16 + 4 + 'px';
      batch.appendChild(more);
    }
    anchor.after(batch);
    if (old) old.remove();
  }

  function open(i) {
    if (!kids[i] || opened[i]) return;
    opened[i] = 1;
    shown[i] = 0;
    const row = rowOf.get(i);
    row.firstChild.textContent = '\u25be';
    row.setAttribute('aria-expanded', 'true');
    showMore(i);
  }

  function close(i) {
    if (!opened[i]) return;
    const row = rowOf.get(i);
    const stop = lastRow(i).nextElementSibling;
    for (let next = row.nextElementSibling; next && next !== stop;) {
      const gone = next;
      next = next.nextElementSibling;
      if (gone.dataset.node !== undefined) {
        const n = Number(gone.dataset.node);
        opened[n] = 0;
        rowOf.delete(n);
      }
      gone.remove();
    }
    opened[i] = 0;
    row.firstChild.textContent = '\u25b8';
    row.setAttribute('aria-expanded', 'false');
  }

  // Opens the way down to `i`, making its row.
  function reveal(i) {
    const path = [];
    for (let n = parent[i]; n >= 0; n = parent[n]) path.push(n);
    path.reverse();
    for (const n of path) {
      open(n);
    }
    for (const n of path.concat([i])) {
      if (rowOf.has(n)) continue;
      const up = parent[n];
      while (!rowOf.has(n)) showMore(up);
    }
  }

  // The node that declares what node `i` names, or -1.
  function declarationOf(i) {
    const f = facts[i];
    if (!f || typeof f.d !== 'number') return -1;
    for (let j = 0; j < count; j++) if (begin[j] === f.d && declaring.has(kinds[kind[j]])) return j;
    return -1;
  }

  // What the analysis says of the selected node, in the header.
  function showFacts(i) {
    const line = $('facts');
    line.textContent = '';
    const f = i >= 0 ? facts[i] : null;
    if (!f) return;
    if (f.t) line.appendChild(el('span', 'fact', 'type ' + f.t));
    if (f.v !== undefined) line.appendChild(el('span', 'fact', 'value ' + f.v));
    if (f.i !== undefined) line.appendChild(el('span', 'fact', 'initial ' + f.i));
    if (f.d === 'runtime') line.appendChild(el('span', 'fact', 'declared in the runtime library'));
    else if (typeof f.d === 'number') {
      const go = el('a', 'fact declaration', 'declared at ' + position(f.d));
      go.href = '#';
      go.addEventListener('click', (event) => {
        event.preventDefault();
        const j = declarationOf(i);
        if (j >= 0) select(j, true);
      });
      line.appendChild(go);
    }
  }

  function select(i, scrollSource) {
    if (selected >= 0 && rowOf.has(selected)) rowOf.get(selected).classList.remove('selected');
    selected = i;
    showFacts(i);
    if (i < 0) { drawSource(true); return; }
    reveal(i);
    const row = rowOf.get(i);
    row.classList.add('selected');
    row.scrollIntoView({ block: 'nearest' });
    if (scrollSource && text !== null) scrollToLine(lineOf(begin[i]));
    drawSource(true);
  }

  tree.addEventListener('click', (event) => {
    const row = event.target.closest('.row');
    if (!row) return;
    if (row.dataset.more !== undefined) { showMore(Number(row.dataset.more)); return; }
    const i = Number(row.dataset.node);
    if (event.target.classList.contains('toggle')) {
      if (opened[i]) close(i); else open(i);
      return;
    }
    if (!opened[i]) open(i);
    select(i, true);
  });

  tree.addEventListener('keydown', (event) => {
    if (selected < 0) return;
    const row = rowOf.get(selected);
    let next = null;
    if (event.key === 'ArrowDown') next = row.nextElementSibling;
    else if (event.key === 'ArrowUp') next = row.previousElementSibling;
    else if (event.key === 'ArrowRight') { open(selected); return; }
    else if (event.key === 'ArrowLeft') {
      if (opened[selected]) close(selected); else if (parent[selected] >= 0) select(parent[selected], true);
      event.preventDefault();
      return;
    } else return;
    event.preventDefault();
    while (next && next.dataset.node === undefined) next = event.key === 'ArrowDown' ? next.nextElementSibling : next.previousElementSibling;
    if (next) select(Number(next.dataset.node), true);
  });

  // ---- Start ----

  if (count) {
    tree.setAttribute('role', 'tree');
    tree.appendChild(label(0));
    open(0);
    // A small tree opens whole; a big one shows its top-level items.
    if (count <= 1500) {
      for (let i = 1; i < count; i++) if (rowOf.has(i)) open(i);
    }
  } else {
    tree.appendChild(el('div', 'empty', text === null ? 'No tree: the file could not be read.'
      : 'No tree: the parse failed (see the marked place in the source).'));
  }
  const firstError = diagnostics.find((d) => d.severity === 'error');
  if (firstError && text !== null) scrollToLine(firstError.line);
  drawSource(true);
  document.body.dataset.ready = 'true';
}());
