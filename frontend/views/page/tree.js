// The tree of the --emit=html page, also drawn by the playground
// (playground/): the nodes, read from the page's flat data, and the view of
// them, whose rows are made only when their parent opens.
//
// The data: the class and member names, and the tree in pre-order, seven
// entries per node: class, member (2 x index + 1 for a list element; -1 for
// the root), begin, end (in characters of the text), number of children,
// value (0 for none) and the classes folded into it (0 for none); with a
// stride of 8, an eighth: the caller's fields, an object (0 for none).
//
// A classic script, so that the page can carry it inline before view.js; it
// defines one global, SysyTree.
var SysyTree = (function () {
  'use strict';
  const el = (tag, cls, content) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.textContent = content;
    return e;
  };

  // ---- The nodes ----

  function nodes(data) {
    const flat = data.tree || [];
    const stride = data.stride || 7;  // 8 with the caller's fields of each node
    const count = flat.length / stride;
    const n = {
      count, kinds: data.kinds, members: data.members,
      kind: new Uint8Array(count),
      member: new Int32Array(count),
      begin: new Uint32Array(count),
      end: new Uint32Array(count),
      kids: new Uint32Array(count),
      parent: new Int32Array(count),
      depth: new Uint32Array(count),
      after: new Uint32Array(count),  // one past the node's last descendant
      value: new Array(count),
      folded: new Array(count),
      fields: new Array(count),
    };
    // No recursion: a tree may be thousands of levels deep.
    const open = [];
    const left = new Uint32Array(count);
    for (let i = 0; i < count; i++) {
      const o = stride * i;
      n.kind[i] = flat[o];
      n.member[i] = flat[o + 1];
      n.begin[i] = flat[o + 2];
      n.end[i] = flat[o + 3];
      n.kids[i] = flat[o + 4];
      n.value[i] = flat[o + 5] || '';
      n.folded[i] = flat[o + 6] || null;
      n.fields[i] = stride > 7 ? flat[o + 7] || null : null;
      const up = open.length ? open[open.length - 1] : -1;
      n.parent[i] = up;
      n.depth[i] = up < 0 ? 0 : n.depth[up] + 1;
      if (up >= 0) left[up]--;
      left[i] = n.kids[i];
      open.push(i);
      while (open.length && left[open[open.length - 1]] === 0) n.after[open.pop()] = i + 1;
    }
    n.childrenOf = function* (i) {
      for (let c = i + 1; c < n.after[i]; c = n.after[c]) yield c;
    };
    // The innermost node whose text holds character `at`.
    n.innermost = (at) => {
      if (!count || at < n.begin[0] || at >= n.end[0]) return count ? 0 : -1;
      let i = 0;
      for (;;) {
        let inner = -1;
        for (const c of n.childrenOf(i)) {
          if (n.begin[c] <= at && at < n.end[c]) { inner = c; break; }
          if (n.begin[c] > at) break;  // the children come in the order of their text
        }
        if (inner < 0) return i;
        i = inner;
      }
    };
    return n;
  }

  // ---- The view ----

  // Draws `n` into `tree`. `position(at)` is a character's place as the
  // rows show it ('' for none); `choose(i)` is called when a person picks
  // node i (a click, the arrow keys). Returns mark(i), which shows node i
  // as the selected one (-1: none). `link(key, value)`, where given, may
  // turn a field into a link: {text, go} (go() runs on a click), or null.
  function view(tree, n, position, choose, link) {
    const { count, kinds, members, kind, member, begin, end, kids, parent, depth, value, folded, fields } = n;
    const rowOf = new Map();
    const opened = new Uint8Array(count);
    const shown = new Uint32Array(count);  // children with a row, per opened node
    const chunk = 500;
    let selected = -1;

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
      const f = fields[i];
      const linked = (k) => (link && f ? link(k, f[k]) : null);
      const shownField = (k) => {
        const l = linked(k);
        return k + ': ' + (l ? l.text : f[k]);
      };
      const extra = f ? Object.keys(f).map(shownField).join(', ') : '';
      if (extra) {
        const span = el('span', 'fields', '');
        Object.keys(f).forEach((k, j) => {
          if (j) span.appendChild(document.createTextNode(', '));
          const l = linked(k);
          if (!l) {
            span.appendChild(document.createTextNode(shownField(k)));
            return;
          }
          const go = el('a', k, k + ': ' + l.text);
          go.href = '#';
          go.addEventListener('click', (event) => {
            event.preventDefault();
            event.stopPropagation();
            l.go();
          });
          span.appendChild(go);
        });
        row.appendChild(span);
      }
      const at = position(begin[i]);
      if (at) row.appendChild(el('span', 'at', at));
      let title = kinds[kind[i]] + (value[i] ? ' ' + value[i] : '');
      if (extra) title += '\n' + extra;
      if (at) title += '\n' + at + '\u2013' + position(end[i]);
      if (folded[i]) title += '\nfolded: ' + folded[i].map((k) => kinds[k]).join(' \u203a ');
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
        const d = next.dataset.node !== undefined ? depth[Number(next.dataset.node)] : Number(next.dataset.depth);
        if (d <= depth[i]) break;
        row = next;
      }
      return row;
    }

    function showMore(i) {
      const batch = document.createDocumentFragment();
      let k = 0, made = 0;
      for (const c of n.childrenOf(i)) {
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
          const g = Number(gone.dataset.node);
          opened[g] = 0;
          rowOf.delete(g);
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
      for (let p = parent[i]; p >= 0; p = parent[p]) path.push(p);
      path.reverse();
      for (const p of path) open(p);
      for (const p of path.concat([i])) {
        if (rowOf.has(p)) continue;
        const up = parent[p];
        while (!rowOf.has(p)) showMore(up);
      }
    }

    function mark(i) {
      if (selected >= 0 && rowOf.has(selected)) rowOf.get(selected).classList.remove('selected');
      selected = i;
      if (i < 0) return;
      reveal(i);
      const row = rowOf.get(i);
      row.classList.add('selected');
      row.scrollIntoView({ block: 'nearest' });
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
      choose(i);
    });

    tree.addEventListener('keydown', (event) => {
      if (selected < 0) return;
      const row = rowOf.get(selected);
      let next = null;
      if (event.key === 'ArrowDown') next = row.nextElementSibling;
      else if (event.key === 'ArrowUp') next = row.previousElementSibling;
      else if (event.key === 'ArrowRight') { open(selected); return; }
      else if (event.key === 'ArrowLeft') {
        if (opened[selected]) close(selected); else if (parent[selected] >= 0) choose(parent[selected]);
        event.preventDefault();
        return;
      } else return;
      event.preventDefault();
      while (next && next.dataset.node === undefined) next = event.key === 'ArrowDown' ? next.nextElementSibling : next.previousElementSibling;
      if (next) choose(Number(next.dataset.node));
    });

    if (count) {
      tree.setAttribute('role', 'tree');
      tree.appendChild(label(0));
      open(0);
      // A small tree opens whole; a big one shows its top-level items.
      if (count <= 1500) {
        for (let i = 1; i < count; i++) if (rowOf.has(i)) open(i);
      }
    }
    return mark;
  }

  return { nodes, view };
}());
