// The --emit=json document of a program as the flat data that the page
// view's tree (frontend/views/page/tree.js) draws: the same rows, values
// and facts as `sysy-frontend --emit=html` shows.

// What a node of the document holds besides its members.
const frame = new Set(['kind', 'begin', 'end', 'folded', 'stringConstAsWritten']);
// The analysis's facts of a node; "type" is one too, except where it is a
// member of the node's own class.
const facts = new Set(['value', 'initial', 'declaration']);
const typeIsMember = new Set(['DefType', 'Number']);

const isNode = (v) => v !== null && typeof v === 'object' && !Array.isArray(v) && typeof v.kind === 'string';

// Byte offsets of `text` in UTF-8 to offsets in its UTF-16 units.
export function unitsOf(text) {
  let ascii = true;
  for (let i = 0; i < text.length && ascii; i++) ascii = text.charCodeAt(i) < 0x80;
  if (ascii) return (bytes) => Math.min(bytes, text.length);
  const map = [];
  for (let u = 0; u < text.length; u++) {
    const c = text.codePointAt(u);
    const n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    for (let k = 0; k < n; k++) map.push(u);
    if (c >= 0x10000) u++;
  }
  map.push(text.length);
  return (bytes) => map[Math.min(bytes, map.length - 1)];
}

// The members of a node in use: [key, value, kind] with kind 'child',
// 'list' or 'value'; the analysis's facts apart.
function membersOf(node) {
  const members = [];
  let fields = null;
  for (const key of Object.keys(node)) {
    if (frame.has(key)) continue;
    const v = node[key];
    if (isNode(v)) members.push([key, v, 'child']);
    else if (Array.isArray(v) && v.length && isNode(v[0])) members.push([key, v, 'list']);
    else if (facts.has(key) || (key === 'type' && !typeIsMember.has(node.kind))) (fields || (fields = {}))[key] = v;
    else members.push([key, v, 'value']);
  }
  return { members, fields };
}

// The folding rule of the views (frontend/views/tree_view.h): a node whose
// one member in use is a single child covering exactly its text is shown as
// that child.
function wrapped(node, members) {
  if (members.length !== 1 || members[0][2] !== 'child') return null;
  const inner = members[0][1];
  const same = (a, b) => (a && a.offset) === (b && b.offset);
  return same(inner.begin, node.begin) && same(inner.end, node.end) ? inner : null;
}

// {kinds, members, tree, stride: 8} from the document's tree (null: none),
// folded unless `fold` is false or the document is folded already.
export function flatData(tree, units, fold = true) {
  const kinds = [], members = [], kindIndex = new Map(), memberIndex = new Map();
  const intern = (list, index, name) => {
    let i = index.get(name);
    if (i === undefined) { i = list.length; list.push(name); index.set(name, i); }
    return i;
  };
  const flat = [];
  if (!isNode(tree)) return { kinds, members, tree: flat, stride: 8 };
  // No recursion: a tree may be thousands of levels deep. Children are
  // pushed in reverse so that they come out in order.
  const stack = [[tree, -1]];
  while (stack.length) {
    let [node, member] = stack.pop();
    let own = membersOf(node);
    const folded = [];
    for (let inner; fold && (inner = wrapped(node, own.members));) {
      folded.push(intern(kinds, kindIndex, node.kind));
      node = inner;
      own = membersOf(node);
    }
    if (Array.isArray(node.folded)) for (const k of node.folded) folded.push(intern(kinds, kindIndex, k));
    const children = [];
    const values = [];
    for (const [key, v, what] of own.members) {
      if (what === 'child') children.push([v, 2 * intern(members, memberIndex, key)]);
      else if (what === 'list') {
        const code = 2 * intern(members, memberIndex, key) + 1;
        for (const c of v) children.push([c, code]);
      } else if (typeof v === 'boolean') {
        if (v) values.push(key);
      } else {
        values.push(String(v));
      }
    }
    // In the order of their text, as the views walk them (an operator's
    // two operands are declared right first).
    const at = (c) => (c[0].begin ? c[0].begin.offset : 0);
    children.sort((a, b) => at(a) - at(b));
    flat.push(intern(kinds, kindIndex, node.kind), member,
      units(node.begin ? node.begin.offset : 0), units(node.end ? node.end.offset : 0),
      children.length, values.length ? values.join(' ') : 0, folded.length ? folded : 0, own.fields || 0);
    for (let k = children.length - 1; k >= 0; k--) stack.push(children[k]);
  }
  return { kinds, members, tree: flat, stride: 8 };
}
