// A software agent editing a note live for a user: a Hocuspocus provider over `ws` that shows up
// as "<first name>’s agent" and makes its edits one change at a time.
import { HocuspocusProvider, HocuspocusProviderWebsocket } from "@hocuspocus/provider";
import WebSocket from "ws";
import * as Y from "yjs";

/** The agents' presence colour on a light background (the app's design token, copied). */
const agentColor = "#525568";

/** One change: insert `insert` and/or delete `delete` units at `at` (default: the end of the text). */
export interface AgentEdit {
  insert?: string;
  delete?: number;
  at?: number;
}

export interface AgentRun {
  url: string;
  token: string;
  note: string;
  /** The name of the user the agent acts for. */
  onBehalfOf: string;
  agentId: string;
  edits: AgentEdit[];
  /** Pause between edits. */
  pauseMs?: number;
}

// `ws` reports closing a socket that is still connecting as an error event; the provider copes.
class NodeWebSocket extends WebSocket {
  constructor(...args: ConstructorParameters<typeof WebSocket>) {
    super(...args);
    this.on("error", () => {});
  }
}

const waitFor = (check: () => boolean, what: string, timeoutMs = 10_000) =>
  new Promise<void>((resolve, reject) => {
    const started = Date.now();
    const tick = () => {
      if (check()) return resolve();
      if (Date.now() - started > timeoutMs) return reject(new Error(`agent: timed out waiting for ${what}`));
      setTimeout(tick, 10);
    };
    tick();
  });

/** Runs the agent to the end of its edits and answers the text it left. */
export async function runAgent(run: AgentRun): Promise<string> {
  const socket = new HocuspocusProviderWebsocket({ url: run.url, WebSocketPolyfill: NodeWebSocket });
  const doc = new Y.Doc();
  let denied: string | null = null;
  const provider = new HocuspocusProvider({
    websocketProvider: socket,
    name: run.note,
    document: doc,
    token: run.token,
    onAuthenticationFailed: ({ reason }) => (denied = reason),
  });
  provider.attach();
  try {
    const firstName = run.onBehalfOf.split(/\s+/)[0];
    const color = agentColor;
    provider.setAwarenessField("user", { name: `${firstName}’s agent`, id: run.agentId, kind: "agent", color, colorLight: `${color}38` });
    await waitFor(() => provider.synced || denied !== null, "the first sync");
    if (denied) throw new Error(`agent: denied (${denied})`);
    const text = doc.getText("markdown");
    for (const edit of run.edits) {
      const at = Math.min(edit.at ?? text.length, text.length);
      doc.transact(() => {
        if (edit.delete) text.delete(at, Math.min(edit.delete, text.length - at));
        if (edit.insert) text.insert(at, edit.insert);
      });
      if (run.pauseMs) await new Promise((r) => setTimeout(r, run.pauseMs));
    }
    await waitFor(() => !provider.hasUnsyncedChanges, "the server to confirm its edits");
    return text.toString();
  } finally {
    provider.destroy();
    socket.destroy();
  }
}
