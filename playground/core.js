// The playground's core as JavaScript sees it: loads the WebAssembly module
// built from playground/core/ (sysy-core.js and sysy-core.wasm) and turns
// the worker protocol's methods into calls of its C functions. The worker
// (worker.js) and the Node tests load this same file.
//
// The module is handed the compiled WebAssembly (instantiateWasm): its
// loader then fetches nothing, which works alike in a worker, a page and
// Node. A call that traps (the engine's stack used up by a program nested
// too deeply) leaves the module's state undefined: it is made anew from
// the compiled code before the next call, and the call fails with a message.
(function (root) {
  'use strict';

  // What sysy_part reads out (playground/core/entry.cpp's Part).
  const PART = { firstWayStdout: 0, firstWayStderr: 1, humanStderr: 2, diagnostics: 3, tree: 4, answer: 5, failure: 6 };
  const STATUS = { firstWay: 0, human: 1 };
  const URI = 'file:///playground.sy';
  // What an update makes (entry.cpp's sysy_update).
  const PARTS = { firstWay: 1, humanAndTree: 2, diagnostics: 4, all: 7 };

  const encoder = new TextEncoder();
  // A byte order mark is text like any other here: it stays.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

  function instantiate(factory, compiled) {
    return factory({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
        return {};
      },
      print() {},
      printErr() {},
    });
  }

  class Core {
    // `factory`: createSysyCore from sysy-core.js; `wasm`: the compiled
    // WebAssembly.Module, or the bytes of sysy-core.wasm.
    static async load(factory, wasm) {
      const compiled = wasm instanceof WebAssembly.Module ? wasm : await WebAssembly.compile(wasm);
      const core = new Core(factory, compiled);
      await core.restart();
      return core;
    }

    constructor(factory, compiled) {
      this.factory = factory;
      this.compiled = compiled;
      this.module = null;
      this.broken = false;
    }

    async restart() {
      this.module = await instantiate(this.factory, this.compiled);
      this.broken = false;
    }

    // A fresh module after a trap.
    async ready() {
      if (this.broken) await this.restart();
    }

    part(which) {
      const m = this.module;
      const at = m._sysy_part(which);
      return m.HEAPU8.slice(at, at + m._sysy_part_size(which));
    }

    text(which) {
      return decoder.decode(this.part(which));
    }

    // Runs `call` on the module; a trap marks it for making anew, and a
    // failure the module reports is thrown with its reason.
    call(call) {
      let code;
      try {
        code = call(this.module);
      } catch (trap) {
        this.broken = true;
        const deep = trap instanceof RangeError || /stack/i.test(String(trap && trap.message));
        throw new Error(deep ? 'the program is nested too deeply for the playground'
                             : 'the playground\'s core stopped: ' + String(trap && trap.message || trap));
      }
      if (code !== 0) throw new Error(this.text(PART.failure) || 'the playground\'s core failed');
    }

    // The text as bytes (a string is taken as UTF-8) analysed, every result
    // in bytes: what the Node tests compare with the native programs.
    // `wanted`: of PARTS, the results to make (the others are empty).
    updateBytes(bytes, uri = URI, wanted = PARTS.all) {
      if (typeof bytes === 'string') bytes = encoder.encode(bytes);
      const name = encoder.encode(uri + '\0');
      this.call((m) => {
        const text = m._malloc(bytes.length + 1);
        const where = m._malloc(name.length);
        m.HEAPU8.set(bytes, text);
        m.HEAPU8.set(name, where);
        try {
          return m._sysy_update(text, bytes.length, where, wanted);
        } finally {
          m._free(text);
          m._free(where);
        }
      });
      const m = this.module;
      const stdout = this.part(PART.firstWayStdout);
      return {
        firstWay: { stdout, stderr: this.part(PART.firstWayStderr), status: m._sysy_status(STATUS.firstWay),
                    size: m._sysy_stdout_size(), hash: m._sysy_stdout_hash() >>> 0 },
        human: { stderr: this.part(PART.humanStderr), status: m._sysy_status(STATUS.human) },
        published: this.text(PART.diagnostics),
        tree: this.text(PART.tree),
        version: m._sysy_version(),
      };
    }

    // The worker protocol's "update": see docs/playground.md. `params.only`
    // ["diagnostics"] makes the diagnostics alone (and the analysis hover
    // and code actions read), for an editor that wants them first; the
    // other members are then null.
    update(text, only) {
      const diagnosticsOnly = Array.isArray(only) && only.length === 1 && only[0] === 'diagnostics';
      const raw = this.updateBytes(text, URI, diagnosticsOnly ? PARTS.diagnostics : PARTS.all);
      const diagnostics = JSON.parse(raw.published).diagnostics;
      if (diagnosticsOnly) return { firstWay: null, human: null, diagnostics, tree: null, version: raw.version };
      // The tree goes to the page as its JSON text: a string crosses to the
      // page in one copy, where the parsed document is cloned node by node
      // (at 10,000 lines, 20 MB of JSON: 400 ms), and the page reads it
      // only when it draws the tree.
      const document = raw.tree && !raw.tree.trimEnd().endsWith('"tree":null}') ? raw.tree : null;
      const firstWay = { stdout: decoder.decode(raw.firstWay.stdout), stderr: decoder.decode(raw.firstWay.stderr),
                         status: raw.firstWay.status };
      // An outline past 64 MB is cut there; `size` says how long it is.
      if (raw.firstWay.size > raw.firstWay.stdout.length) {
        firstWay.truncated = true;
        firstWay.size = raw.firstWay.size;
      }
      return {
        firstWay,
        human: { stderr: decoder.decode(raw.human.stderr), status: raw.human.status },
        diagnostics,
        tree: document,
        version: raw.version,
      };
    }

    // "hover": {line, character}, 0-based UTF-16, on the last text.
    hover(position) {
      this.call((m) => m._sysy_hover(count(position.line), count(position.character)));
      return JSON.parse(this.text(PART.answer));
    }

    // "codeActions": {range: {start, end}} on the last text.
    codeActions(params) {
      const { start, end } = params.range;
      this.call((m) => m._sysy_code_actions(count(start.line), count(start.character), count(end.line),
                                            count(end.character)));
      return JSON.parse(this.text(PART.answer));
    }
  }

  // A position's number as the C side takes it: a non-negative integer
  // below 2^32; anything else is refused, as the server refuses it.
  function count(value) {
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) throw new Error('invalid position: ' + value);
    return value >>> 0;
  }

  const api = { Core, URI, PARTS };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.SysyCore = api;
})(typeof self !== 'undefined' ? self : this);
