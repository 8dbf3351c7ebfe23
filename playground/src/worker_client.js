// The page's side of the worker's protocol: it posts {id, method, params}
// and the worker answers {id, result} or {id, error: {message}}, in order.
export class Worker {
  constructor(url, failed) {
    this.next = 1;
    this.waiting = new Map();
    this.failed = failed;
    try {
      this.worker = new window.Worker(url);
    } catch (e) {
      this.broken = 'the checker could not start (' + e.message + ')';
      failed(this.broken);
      return;
    }
    this.worker.onmessage = (event) => {
      const answer = event.data || {};
      const call = this.waiting.get(answer.id);
      if (!call) return;
      this.waiting.delete(answer.id);
      if (answer.error) call.reject(new Error(String(answer.error.message)));
      else call.resolve(answer.result);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.broken = 'the checker stopped: ' + (event.message || 'it could not be loaded');
      for (const call of this.waiting.values()) call.reject(new Error(this.broken));
      this.waiting.clear();
      failed(this.broken);
    };
  }

  call(method, params) {
    if (this.broken) return Promise.reject(new Error(this.broken));
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, method, params });
    });
  }
}
