// The playground's worker: loads the core (sysy-core.js, sysy-core.wasm,
// core.js, all beside this file) and answers the page. The page posts
// {id, method, params}; the answer is {id, result} or {id, error: {message}}.
// Methods: "update" {text} (with only: ["diagnostics"], the diagnostics
// alone, the other members null), "hover" {line, character}, "codeActions"
// {range} (docs/playground.md). Messages are answered one at a time, in
// the order they came.
'use strict';
importScripts('sysy-core.js', 'core.js');

const loaded = fetch('sysy-core.wasm')
  .then((response) => {
    if (!response.ok) throw new Error('cannot load sysy-core.wasm: ' + response.status);
    return response.arrayBuffer();
  })
  .then((bytes) => self.SysyCore.Core.load(self.createSysyCore, bytes));

function answer(core, method, params) {
  if (params === null || typeof params !== 'object') throw new Error('params must be an object');
  switch (method) {
    case 'update':
      if (typeof params.text !== 'string') throw new Error('update: text must be a string');
      return core.update(params.text, params.only);
    case 'hover': return core.hover(params);
    case 'codeActions':
      if (!params.range || !params.range.start || !params.range.end) throw new Error('codeActions: a range is needed');
      return core.codeActions(params);
    default: throw new Error('unknown method: ' + String(method));
  }
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data || {};
  queue = queue.then(async () => {
    try {
      const core = await loaded;
      await core.ready();
      self.postMessage({ id: message.id, result: answer(core, message.method, message.params) });
    } catch (error) {
      self.postMessage({ id: message.id, error: { message: String((error && error.message) || error) } });
    }
  });
};
