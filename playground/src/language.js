// SysY's highlighting: a stream tokenizer (the scanner's token classes, not a
// parse), so that half-typed text colours as it is typed. The state carried
// from line to line: an open block comment, and how many braces are open
// (a new line's indentation).
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const keywords = new Set(['const', 'if', 'else', 'while', 'break', 'continue', 'return']);
const types = new Set(['int', 'float', 'void']);
// The runtime library's functions, which every program may call undeclared.
const runtime = new Set(['getint', 'getch', 'getfloat', 'getarray', 'getfarray', 'putint', 'putch',
  'putfloat', 'putarray', 'putfarray', 'putf', 'starttime', 'stoptime']);

// Decimal, octal and hexadecimal integers; decimal and hexadecimal floats.
const number = /^(?:0[xX](?:[0-9a-fA-F]*\.?[0-9a-fA-F]+|[0-9a-fA-F]+\.)(?:[pP][+-]?\d+)?|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;

const sysy = StreamLanguage.define({
  name: 'sysy',
  startState: () => ({ comment: false, depth: 0 }),
  copyState: (s) => ({ comment: s.comment, depth: s.depth }),
  token(stream, state) {
    if (state.comment) {
      if (stream.skipTo('*/')) { stream.pos += 2; state.comment = false; } else stream.skipToEnd();
      return 'blockComment';
    }
    if (stream.eatSpace()) return null;
    if (stream.match('//')) { stream.skipToEnd(); return 'lineComment'; }
    if (stream.match('/*')) { state.comment = true; return 'blockComment'; }
    if (stream.peek() === '"') {
      stream.next();
      for (let c; (c = stream.next()) !== undefined;) {
        if (c === '\\') stream.next();
        else if (c === '"') break;
      }
      return 'string';
    }
    if (stream.match(number)) return 'number';
    const word = stream.match(/^[A-Za-z_][A-Za-z0-9_]*/);
    if (word) {
      const w = word[0];
      if (keywords.has(w)) return 'keyword';
      if (types.has(w)) return 'typeName';
      if (runtime.has(w)) return 'variableName.standard';
      return stream.match(/^\s*\(/, false) ? 'variableName.function' : 'variableName';
    }
    if (stream.match(/^(?:&&|\|\||[<>=!]=|[-+*/%<>=!])/)) return 'operator';
    const c = stream.match(/^[(){}[\];,]/);
    if (c) {
      if (c[0] === '{') state.depth++;
      else if (c[0] === '}') state.depth = Math.max(0, state.depth - 1);
      return c[0] === '{' || c[0] === '}' ? 'brace' : 'punctuation';
    }
    stream.next();
    return 'invalid';
  },
  indent(state, textAfter, cx) {
    if (state.comment) return null;
    return Math.max(0, state.depth - (/^\s*}/.test(textAfter) ? 1 : 0)) * cx.unit;
  },
  languageData: { commentTokens: { line: '//', block: { open: '/*', close: '*/' } }, indentOnInput: /^\s*}$/ },
});

const style = HighlightStyle.define([
  { tag: tags.keyword, color: '#cf222e' },
  { tag: tags.typeName, color: '#8250df' },
  { tag: tags.number, color: '#0550ae' },
  { tag: tags.string, color: '#0a3069' },
  { tag: [tags.lineComment, tags.blockComment], color: '#6e7781', fontStyle: 'italic' },
  { tag: tags.function(tags.variableName), color: '#6639ba' },
  { tag: tags.standard(tags.variableName), color: '#953800' },
  { tag: tags.operator, color: '#24292f' },
  { tag: tags.invalid, color: '#b42318', textDecoration: 'underline' },
]);

export const sysyLanguage = [sysy, syntaxHighlighting(style)];
