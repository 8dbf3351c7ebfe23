// The worker as the page talks to it: worker.js runs in a context of its
// own with what a browser's worker has (importScripts, fetch, postMessage,
// onmessage), and each message of the table gets its answer, in order,
// whatever came before: a program nested too deeply for the engine's
// stack fails with a message, and the next update is answered again.
//
// node worker_test.js CORE_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const coreDir = path.resolve(process.argv[2]);

function startWorker() {
  const answers = [];
  const context = {
    console, TextEncoder, TextDecoder, WebAssembly, Promise, location: { href: 'http://localhost/worker.js' },
    postMessage: (message) => answers.push(JSON.parse(JSON.stringify(message))),
    fetch: async (name) => {
      const bytes = fs.readFileSync(path.join(coreDir, name));
      return { ok: true, status: 200, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
    },
  };
  context.self = context;
  context.importScripts = (...names) => {
    for (const name of names) vm.runInContext(fs.readFileSync(path.join(coreDir, name), 'utf8'), context, { filename: name });
  };
  vm.createContext(context);
  context.importScripts('worker.js');
  return { post: (message) => context.onmessage({ data: message }), answers };
}

const deep = 'int main() { return ' + '('.repeat(100000) + '1' + ')'.repeat(100000) + '; }\n';
const text = 'const int N = 3;\nint main() {\n  int a = N;\n  return a\n}\n';
// Each message and what its answer must hold.
const table = [
  [{ method: 'update', params: { text } }, (a) => {
    assert.strictEqual(a.result.firstWay.status, 1);
    assert.match(a.result.firstWay.stderr, /^1\.1-\d+: syntax error, unexpected BRB, expecting SEMICOLON\n$/);
    assert.match(a.result.human.stderr, /^playground\.sy:4:11: error: expected ';' after return statement\n/);
    assert.strictEqual(a.result.human.status, 1);
    assert.deepStrictEqual(a.result.diagnostics.map((d) => [d.range.start, d.code]),
                           [[{ line: 3, character: 10 }, 'syntax_error']]);
    assert.strictEqual(a.result.tree, null);
  }],
  [{ method: 'codeActions', params: { range: { start: { line: 3, character: 10 }, end: { line: 3, character: 10 } } } },
   (a) => {
     assert.strictEqual(a.result.length, 1);
     assert.strictEqual(a.result[0].isPreferred, true);
     assert.deepStrictEqual(a.result[0].edit.changes['file:///playground.sy'].map((e) => e.newText), [';']);
   }],
  [{ method: 'update', params: { text: text.replace('return a\n', 'return a;\n') } }, (a) => {
    assert.strictEqual(a.result.firstWay.status, 0);
    assert.match(a.result.firstWay.stdout, /^start\.\.\.\nCompUnit\n[^]*\nend\.\.\.\n$/);
    assert.strictEqual(a.result.human.stderr, '');
    assert.deepStrictEqual(a.result.diagnostics, []);
    // The document as its JSON text: one copy to the page (docs/playground.md).
    assert.strictEqual(typeof a.result.tree, 'string');
    assert.strictEqual(JSON.parse(a.result.tree).tree.kind, 'CompUnit');
  }],
  [{ method: 'hover', params: { line: 2, character: 10 } }, (a) => {
    assert.match(a.result.contents.value, /^const int N = 3\n/);
    assert.deepStrictEqual(a.result.range, { start: { line: 2, character: 10 }, end: { line: 2, character: 11 } });
  }],
  [{ method: 'hover', params: { line: 0, character: 5 } }, (a) => assert.strictEqual(a.result, null)],
  [{ method: 'hover', params: { line: -1, character: 0 } }, (a) => assert.match(a.error.message, /invalid position/)],
  [{ method: 'update', params: { text: deep } }, (a) => assert.match(a.error.message, /nested too deeply/)],
  [{ method: 'update', params: { text: 'int main() { return 0; }\n' } }, (a) => {
    assert.strictEqual(a.result.firstWay.status, 0);
    assert.deepStrictEqual(a.result.diagnostics, []);
  }],
  // The diagnostics alone, first; hover reads their analysis.
  [{ method: 'update', params: { text: 'int main() { int b = 1; return b }\n', only: ['diagnostics'] } }, (a) => {
    assert.deepStrictEqual([a.result.firstWay, a.result.human, a.result.tree], [null, null, null]);
    assert.deepStrictEqual(a.result.diagnostics.map((d) => d.code), ['syntax_error']);
  }],
  [{ method: 'hover', params: { line: 0, character: 31 } }, (a) => assert.match(a.result.contents.value, /^int b\n/)],
  [{ method: 'format', params: {} }, (a) => assert.match(a.error.message, /unknown method: format/)],
  [{ method: 'update', params: { text: 42 } }, (a) => assert.match(a.error.message, /text must be a string/)],
  [{ method: 'update' }, (a) => assert.match(a.error.message, /params must be an object/)],
  [{ method: 'codeActions', params: {} }, (a) => assert.match(a.error.message, /a range is needed/)],
];

async function main() {
  const worker = startWorker();
  table.forEach(([message], i) => worker.post({ id: i, ...message }));
  for (let waited = 0; worker.answers.length < table.length && waited < 600; ++waited)
    await new Promise((resolve) => setTimeout(resolve, 100));
  assert.strictEqual(worker.answers.length, table.length, 'every message answered');
  worker.answers.forEach((answer, i) => {
    assert.strictEqual(answer.id, i, 'answered in order');
    try {
      table[i][1](answer);
    } catch (error) {
      error.message = `message ${i} (${table[i][0].method}): ${error.message}\n${JSON.stringify(answer).slice(0, 400)}`;
      throw error;
    }
  });
  console.log(`${table.length} messages answered as expected`);
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
