// Has the note cache's write worker at `url` open a probe database in the shell's page and make
// one write there: the answers it gives, or the reason it could not load.
export function probeWriteWorker(shell, url) {
  return shell.executeAsync(`
    const worker = new Worker(${JSON.stringify(url)}, { type: "module" });
    const replies = [];
    worker.onmessage = (event) => {
      replies.push(event.data);
      if (event.data.kind !== "ready") { worker.terminate(); done(replies); }
    };
    worker.onerror = (event) => done({ error: event.message || "the worker failed to load" });
    worker.postMessage({ kind: "open", name: "write-worker-probe" });
    worker.postMessage({ kind: "write", id: 1, write: { op: "setMeta", key: "probe", value: 1 } });`);
}
