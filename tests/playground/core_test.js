// The playground's WebAssembly core against the native programs: for each
// program, what the core gives for its text equals, byte for byte,
//   - `sysy-frontend FILE` (the first way: stdout, stderr, status),
//   - `sysy-frontend --check --color=never NAME` (the human messages),
//   - `sysy-frontend --emit=json NAME` (the tree's document),
//   - the diagnostics that `sysy-lsp` publishes for it (a client with
//     related information and UTF-16 positions, as the worker's).
// The programs: a table of small cases, a large one that the native
// program parses on several threads, the public corpus (skipped when
// absent) and seeded mutants of it.
//
// node core_test.js CORE_DIR SYSY_FRONTEND SYSY_LSP CORPUS_DIR WORK_DIR
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [coreDir, frontend, lspPath, corpusDir, workDir] = process.argv.slice(2).map((p) => path.resolve(p));
const { Core } = require(path.join(coreDir, 'core.js'));
const factory = require(path.join(coreDir, 'sysy-core.js'));

// ---- The native language server, driven as an editor would ----
class LspClient {
  constructor(command) {
    this.process = childProcess.spawn(command, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.buffer = Buffer.alloc(0);
    this.waiting = new Map();  // uri -> resolve of its first publication
    this.pending = new Map();  // id -> resolve of a response
    this.nextId = 1;
    this.process.stdout.on('data', (chunk) => this.read(chunk));
  }

  read(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(this.buffer.subarray(0, end).toString())[1]);
      if (this.buffer.length < end + 4 + length) return;
      const message = JSON.parse(this.buffer.subarray(end + 4, end + 4 + length).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 4 + length);
      if (message.method === 'textDocument/publishDiagnostics') {
        const resolve = this.waiting.get(message.params.uri);
        if (resolve) {
          this.waiting.delete(message.params.uri);
          resolve(message.params);
        }
      } else if (message.id !== undefined && this.pending.has(message.id)) {
        this.pending.get(message.id)(message);
        this.pending.delete(message.id);
      }
    }
  }

  send(message) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    this.process.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    this.process.stdin.write(body);
  }

  request(method, params) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.send({ id, method, params });
    });
  }

  async initialize() {
    const capabilities = { textDocument: { publishDiagnostics: { relatedInformation: true } } };
    await this.request('initialize', { processId: null, rootUri: null, capabilities });
    this.send({ method: 'initialized', params: {} });
  }

  // The diagnostics published for `text` opened as `uri`. The text goes as
  // a JSON string: bytes that are no UTF-8 cannot be sent.
  async diagnostics(uri, text) {
    const published = new Promise((resolve) => this.waiting.set(uri, resolve));
    this.send({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'sysy', version: 1, text } } });
    const params = await published;
    this.send({ method: 'textDocument/didClose', params: { textDocument: { uri } } });
    return params.diagnostics;
  }

  async close() {
    await this.request('shutdown', null);
    this.send({ method: 'exit' });
  }
}

function utf8(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch (e) {
    return null;
  }
}

function fnv1a(bytes, hash = 2166136261) {
  for (let i = 0; i < bytes.length; ++i) hash = Math.imul(hash ^ bytes[i], 16777619);
  return hash >>> 0;
}

// The size, SHA-1 and FNV-1a hash of a stream of bytes, and its last bytes.
class Digest {
  constructor(fnv = false) {
    this.size = 0;
    this.sha1 = crypto.createHash('sha1');
    this.fnv = fnv ? 2166136261 : null;
    this.tail = Buffer.alloc(0);
  }
  add(chunk) {
    this.size += chunk.length;
    this.sha1.update(chunk);
    if (this.fnv !== null) this.fnv = fnv1a(chunk, this.fnv);
    this.tail = Buffer.concat([this.tail, chunk.subarray(Math.max(0, chunk.length - 32))]).subarray(-32);
  }
  done() {
    this.sha1 = this.sha1.digest('hex');
    return this;
  }
  static of(bytes) {
    const digest = new Digest();
    digest.add(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length));
    return digest.done();
  }
}

// What the native program gives for `args`, digested as it streams: an
// outline can be a gigabyte. Run before the core is loaded, four at a time.
function native(args, cwd, fnv = false) {
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(frontend, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = new Digest(fnv), err = new Digest();
    child.stdout.on('data', (chunk) => out.add(chunk));
    child.stderr.on('data', (chunk) => err.add(chunk));
    child.on('error', reject);
    child.on('close', (status) => resolve({ out: out.done(), err: err.done(), status }));
  });
}

async function natives(files) {
  const results = new Map();
  let next = 0;
  const worker = async () => {
    while (next < files.length) {
      const file = files[next++];
      const name = path.basename(file), cwd = path.dirname(file);
      results.set(file, {
        first: await native([file], cwd, true),
        human: await native(['--check', '--color=never', name], cwd),
        json: await native(['--emit=json', name], cwd),
      });
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  return results;
}

// The core's bytes against the native program's digest; where they differ,
// the native program is run again to show where.
function same(actual, digest, what, args, cwd) {
  const mine = Digest.of(actual);
  if (mine.size === digest.size && mine.sha1 === digest.sha1) return;
  const run = childProcess.spawnSync(frontend, args, { cwd, maxBuffer: 1 << 30 });
  const expected = what.endsWith('stderr') || what.endsWith('--check') ? run.stderr : run.stdout;
  const a = Buffer.from(actual), e = expected;
  let at = 0;
  while (at < a.length && at < e.length && a[at] === e[at]) ++at;
  const near = (b) => JSON.stringify(b.subarray(at, at + 80).toString('latin1'));
  assert.fail(`${what}: differs at byte ${at} of ${a.length} (native: ${e.length}): core ${near(a)}, native ${near(e)}`);
}

// Compares everything for the program in `file` (its own folder is where
// the native program runs, so that both name it alike).
async function compare(core, lsp, file, expected) {
  const bytes = fs.readFileSync(file);
  const uri = 'file://' + file;
  const name = path.basename(file);
  const cwd = path.dirname(file);
  const got = core.updateBytes(bytes, uri);

  const first = expected.first;
  if (got.firstWay.size > got.firstWay.stdout.length) {
    // Past what the core keeps: the size and hash of the whole.
    assert.strictEqual(got.firstWay.size, first.out.size, `${file}: first way, stdout's size`);
    assert.strictEqual(got.firstWay.hash, first.out.fnv, `${file}: first way, stdout's hash`);
  } else {
    same(got.firstWay.stdout, first.out, `${file}: first way, stdout`, [file], cwd);
  }
  same(got.firstWay.stderr, first.err, `${file}: first way, stderr`, [file], cwd);
  assert.strictEqual(got.firstWay.status, first.status, `${file}: first way, status`);

  same(got.human.stderr, expected.human.err, `${file}: --check`, ['--check', '--color=never', name], cwd);
  assert.strictEqual(got.human.status, expected.human.status, `${file}: --check, status`);

  if (got.tree) same(Buffer.from(got.tree), expected.json.out, `${file}: --emit=json`, ['--emit=json', name], cwd);
  else assert.ok(expected.json.out.tail.toString().endsWith('"tree":null}\n'), `${file}: a tree natively, none in the core`);

  const text = utf8(bytes);
  if (text !== null) {
    const published = await lsp.diagnostics(uri, text);
    const actual = JSON.parse(got.published).diagnostics;
    assert.strictEqual(JSON.stringify(actual), JSON.stringify(published), `${file}: published diagnostics`);
  }
}

// ---- The programs ----

// Small cases for the paths a corpus program takes rarely: the scanner's
// messages, the established line after each kind of error, text that is no
// UTF-8, line ends of every kind, the rewriting of the timing statements.
const cases = {
  'empty.sy': '',
  'only-newlines.sy': '\n\r\n\r',
  'byte-order-mark.sy': '\xEF\xBB\xBFint main() { return 0; }\n',
  'stray.sy': 'int main() {\n  int x = 1 @ 2;\n  x = x + 1\n  return x;\n}\n',
  'unterminated-comment.sy': 'int main() { return 0; }\n/* open',
  'string-across-lines.sy': 'int main() { putf("a\nb"); return 0; }\n',
  'not-utf8.sy': 'int main() { putf("\xff\xfe\x80"); return 0; } // \xc3\n',
  'nul-byte.sy': 'int main() { return 0;\x00 }\n',
  'timing.sy': 'int main() {\n  starttime();\n  stoptime();\n  return 0;\n}\n',
  'windows.sy': 'int main() {\r\n  return 0;\r\n}\r\n',
  'floats.sy': 'float a = 1.5e10, b = 0x1.8p3, c = 3.4028235e38, d = 1e-45;\nint main() { return 0; }\n',
  'semantic.sy': 'int f(int a[]) { return a[0]; }\nint main() { int b = f(1); return c; }\n',
  'comparison.sy': 'int main() { int a = 0; return a == 0; }\n',
  // As deep as the engine's stack lets the core go (see docs/playground.md).
  'deep.sy': 'int main() { return ' + '('.repeat(500) + '1' + ')'.repeat(500) + '; }\n',
  'missing-brace.sy': 'int main() {\n  if (1) {\n    return 0;\n',
};

// A program past the size at which the native program parses on several
// threads (128 KB), of many functions.
function large() {
  let text = '';
  for (let i = 0; i < 4000; ++i) text += `int f${i}(int a, int b[]) { int c = a * ${i}; b[0] = c; return c + b[1]; }\n`;
  return text + 'int main() { return f1(2, 0); }\n';
}

// A seeded mutant of `text`: a piece cut out, a piece doubled, a token put
// in, or the end cut off, where a random generator says.
const tokens = ['(', ')', '{', '}', '[', ']', ';', ',', 'int', 'float', 'const', 'if', 'else', 'while', 'return',
                '@', '"', '/*', '*/', '//', '1.5e', '0x', '&&', '==', '=', '\n', '\r', 'starttime();'];
function mutant(text, random) {
  const at = Math.floor(random() * (text.length + 1));
  const length = Math.floor(random() * 40);
  switch (Math.floor(random() * 4)) {
    case 0: return text.slice(0, at) + text.slice(at + length);
    case 1: return text.slice(0, at) + text.slice(at, at + length) + text.slice(at);
    case 2: return text.slice(0, at) + tokens[Math.floor(random() * tokens.length)] + text.slice(at);
    default: return text.slice(0, at);
  }
}

function generator(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const write = (name, text) => {
    const file = path.join(workDir, name);
    fs.writeFileSync(file, Buffer.from(text, 'latin1'));
    return file;
  };
  const files = Object.entries(cases).map(([name, text]) => write(name, text));
  files.push(write('large.sy', large()));
  const corpus = [];
  if (fs.existsSync(corpusDir)) {
    const walk = (dir) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory()) walk(full);
        else if (entry.name.endsWith('.sy')) corpus.push(full);
      }
    };
    walk(corpusDir);
  }
  files.push(...corpus);
  // Mutants of the corpus: most stop at a syntax error, where the first way
  // and the option mode's recovery part.
  const random = generator(20270103);
  for (let i = 0; i < 150 && corpus.length > 0; ++i) {
    const source = fs.readFileSync(corpus[Math.floor(random() * corpus.length)], 'latin1');
    files.push(write(`mutant-${i}.sy`, mutant(source, random)));
  }

  const expected = await natives(files);
  const core = await Core.load(factory, fs.readFileSync(path.join(coreDir, 'sysy-core.wasm')));
  const lsp = new LspClient(lspPath);
  await lsp.initialize();
  for (const file of files) await compare(core, lsp, file, expected.get(file));
  await lsp.close();
  console.log(`${files.length} programs: the core's bytes equal the native programs'`);
  if (corpus.length === 0) {
    console.log(`skipped: no corpus at ${corpusDir}`);
    process.exit(77);
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
