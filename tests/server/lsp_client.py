"""A small client of the Language Server Protocol, standard library only:
starts a server, frames and sends messages, reads every message the server
writes (and fails on any byte of standard output that is not a framed JSON
message), and matches responses to requests."""
import json
import queue
import subprocess
import threading
import time


class ProtocolError(Exception):
    pass


class Client:
    def __init__(self, command, stderr=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr if stderr is not None else subprocess.DEVNULL)
        self.messages = queue.Queue()
        self.stash = []  # read, not yet taken
        self.next_id = 1
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    # ---- Reading ----
    def _read(self):
        out = self.process.stdout
        try:
            while True:
                headers = {}
                while True:
                    line = out.readline()
                    if not line:
                        if headers:
                            self.messages.put(ProtocolError("output ended inside a header"))
                        self.messages.put(None)
                        return
                    if not line.endswith(b"\r\n"):
                        raise ProtocolError("a header line not ended by CRLF: %r" % line)
                    line = line[:-2]
                    if not line:
                        break
                    name, sep, value = line.partition(b":")
                    if not sep:
                        raise ProtocolError("not a header line: %r" % line)
                    headers[name.strip().lower()] = value.strip()
                if b"content-length" not in headers:
                    raise ProtocolError("a message without Content-Length: %r" % headers)
                length = int(headers[b"content-length"])
                body = out.read(length)
                if len(body) != length:
                    raise ProtocolError("output ended inside a message")
                message = json.loads(body.decode("utf-8"))
                if message.get("jsonrpc") != "2.0":
                    raise ProtocolError("not JSON-RPC 2.0: %r" % message)
                self.messages.put(message)
        except Exception as e:  # handed to the test's thread
            self.messages.put(e)
            self.messages.put(None)

    def _take(self, timeout):
        item = self.messages.get(timeout=timeout)
        if isinstance(item, Exception):
            raise item
        return item

    def wait_for(self, predicate, timeout=30, what="a message"):
        """The first message read that satisfies predicate; the others stay."""
        for i, message in enumerate(self.stash):
            if predicate(message):
                return self.stash.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("timed out waiting for %s" % what)
            try:
                message = self._take(left)
            except queue.Empty:
                raise ProtocolError("timed out waiting for %s" % what)
            if message is None:
                self.messages.put(None)
                raise ProtocolError("the server's output ended while waiting for %s" % what)
            if predicate(message):
                return message
            self.stash.append(message)

    def response(self, id, timeout=30):
        return self.wait_for(lambda m: m.get("id") == id and "method" not in m, timeout, "the response to %r" % id)

    def diagnostics(self, uri, version=None, timeout=30):
        def fits(m):
            return (m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri and
                    (version is None or m["params"].get("version") == version))
        return self.wait_for(fits, timeout, "diagnostics of %s v%s" % (uri, version))["params"]

    def notifications(self, method):
        """What has been read of `method` so far (taken from the stash)."""
        while True:
            try:
                message = self.messages.get_nowait()
            except queue.Empty:
                break
            if isinstance(message, Exception):
                raise message
            if message is None:
                self.messages.put(None)
                break
            self.stash.append(message)
        found = [m for m in self.stash if m.get("method") == method]
        self.stash = [m for m in self.stash if m.get("method") != method]
        return found

    # ---- Writing ----
    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def start_request(self, method, params=None):
        id = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return id

    def request(self, method, params=None, timeout=30):
        return self.response(self.start_request(method, params), timeout)

    def result(self, method, params=None, timeout=30):
        answer = self.request(method, params, timeout)
        if "error" in answer:
            raise ProtocolError("%s failed: %r" % (method, answer["error"]))
        return answer["result"]

    # ---- The usual steps ----
    def initialize(self, capabilities=None):
        result = self.result("initialize", {"processId": None, "rootUri": None,
                                            "capabilities": capabilities or {}})
        self.notify("initialized", {})
        return result

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "sysy",
                                                              "version": version, "text": text}})

    def change(self, uri, version, changes):
        self.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                               "contentChanges": changes})

    def close_input(self):
        self.process.stdin.close()

    def finish(self, timeout=30):
        """Shutdown and exit; the exit status."""
        self.result("shutdown")
        self.notify("exit")
        return self.wait(timeout)

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise ProtocolError("the server did not end")
