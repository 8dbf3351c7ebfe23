// Positions as the language server counts them (a line from 0, a character
// in UTF-16 units) against offsets in the text the editor holds, which keeps
// every '\r': a line ends at "\n", "\r\n" or a lone "\r", as the protocol
// says.
export class LineIndex {
  constructor(text) {
    this.text = text;
    const starts = [0];
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 10) starts.push(i + 1);
      else if (c === 13) {
        if (text.charCodeAt(i + 1) === 10) i++;
        starts.push(i + 1);
      }
    }
    this.starts = starts;
  }

  // Where line l's text ends, before its line end.
  lineEnd(l) {
    if (l + 1 >= this.starts.length) return this.text.length;
    let e = this.starts[l + 1] - 1;
    if (this.text.charCodeAt(e) === 10 && e > this.starts[l] && this.text.charCodeAt(e - 1) === 13) e--;
    return e;
  }

  // A line past the last is the text's end; a character past the line's
  // end, the line's end.
  offset(position) {
    const line = Math.max(0, Number(position && position.line) || 0);
    if (line >= this.starts.length) return this.text.length;
    const character = Math.max(0, Number(position.character) || 0);
    return Math.min(this.starts[line] + character, this.lineEnd(line));
  }

  lineOf(offset) {
    let lo = 0, hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  position(offset) {
    const line = this.lineOf(offset);
    return { line, character: offset - this.starts[line] };
  }

  // "line:column", both from 1, as the messages write them.
  place(offset) {
    const p = this.position(offset);
    return (p.line + 1) + ':' + (p.character + 1);
  }
}
