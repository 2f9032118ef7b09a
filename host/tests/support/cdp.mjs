// A small client of the Chrome DevTools Protocol over the page's WebSocket (Node's WebSocket,
// run node with --experimental-websocket on Node 20).

export async function waitForPageSocket(port, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/json/list`);
      const pages = (await response.json()).filter(
        (target) => target.type === "page",
      );
      if (pages.length > 0) return pages[0].webSocketDebuggerUrl;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline)
      throw new Error(`no DevTools page on port ${port}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export class CdpSession {
  static async connect(url) {
    const socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      socket.addEventListener("open", resolve, { once: true });
      socket.addEventListener(
        "error",
        () => reject(new Error(`cannot connect to ${url}`)),
        {
          once: true,
        },
      );
    });
    return new CdpSession(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.pageLog = [];
    this.closing = false;
    // Set by whoever started the page's program: how it ended, for goneError to tell.
    this.describeEnd = null;
    // A connection that ends without close() (the page or the host went away) fails the calls
    // still waiting for their answer, instead of leaving them waiting for ever; a moment later,
    // so that a program that ended has been seen to end.
    socket.addEventListener("close", () => {
      if (this.closing) return;
      setTimeout(() => {
        for (const call of this.pending.values())
          call.reject(this.goneError(call.method));
        this.pending.clear();
      }, 500);
    });
    socket.addEventListener("message", (event) => {
      const message = JSON.parse(event.data);
      if (message.method === "Runtime.consoleAPICalled")
        this.keepLogLine(message.params);
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error)
        call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    });
  }

  // The page's last console lines (once Runtime.enable was sent), for a failing test to show.
  keepLogLine({ type, args }) {
    const text = args
      .map((arg) => arg.value ?? arg.description ?? arg.type)
      .join(" ");
    this.pageLog.push(`${type}: ${text}`);
    if (this.pageLog.length > 40) this.pageLog.shift();
  }

  goneError(method) {
    const why = this.describeEnd?.() ?? "";
    return new Error(
      `${method}: the DevTools connection ended (the page or the host went away)${why}`,
    );
  }

  send(method, params = {}) {
    if (this.socket.readyState > WebSocket.OPEN && !this.closing)
      return Promise.reject(this.goneError(method));
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) =>
      this.pending.set(id, { resolve, reject, method }),
    );
  }

  /** The value of a page expression; a promise is awaited. Throws the page's exception. */
  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      throw new Error(
        `page: ${details.exception?.description ?? details.text}`,
      );
    }
    return result.result.value;
  }

  /** Polls a page expression until it is truthy. */
  async waitFor(expression, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const value = await this.evaluate(expression);
        if (value) return value;
      } catch {
        // the page may be between documents
      }
      if (Date.now() > deadline)
        throw new Error(`timed out waiting for: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  close() {
    this.closing = true;
    this.socket.close();
  }
}
