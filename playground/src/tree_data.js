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

// {kinds, members, tree, stride: 8} from the document's tree (null: none).
export function flatData(tree, units) {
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
    const [node, member] = stack.pop();
    const children = [];
    const values = [];
    let fields = null;
    for (const key of Object.keys(node)) {
      if (frame.has(key)) continue;
      const v = node[key];
      if (isNode(v)) {
        children.push([v, 2 * intern(members, memberIndex, key)]);
      } else if (Array.isArray(v) && v.length && isNode(v[0])) {
        const code = 2 * intern(members, memberIndex, key) + 1;
        for (const c of v) children.push([c, code]);
      } else if (facts.has(key) || (key === 'type' && !typeIsMember.has(node.kind))) {
        (fields || (fields = {}))[key] = v;
      } else if (typeof v === 'boolean') {
        if (v) values.push(key);
      } else {
        values.push(String(v));
      }
    }
    const folded = Array.isArray(node.folded) && node.folded.length
      ? node.folded.map((k) => intern(kinds, kindIndex, k)) : 0;
    flat.push(intern(kinds, kindIndex, node.kind), member,
      units(node.begin ? node.begin.offset : 0), units(node.end ? node.end.offset : 0),
      children.length, values.length ? values.join(' ') : 0, folded, fields || 0);
    for (let k = children.length - 1; k >= 0; k--) stack.push(children[k]);
  }
  return { kinds, members, tree: flat, stride: 8 };
}
