// Where the collaboration socket of an API server lives.

/** The API base URL's origin with a WebSocket scheme and the path "/collab". */
export function collabSocketUrl(apiBaseUrl: string): string {
  const base = new URL(apiBaseUrl);
  const scheme = base.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${base.host}/collab`;
}
