// Starts the local notes peer: `npm run peer -- [--port N] [--data FILE] [--test] [--no-dev]
// [--allow-origin ORIGIN ...]`. ORVU_PEER_ORIGINS (comma-separated) adds allowed origins.
import { defaultAllowedOrigins, startPeer } from "./server.ts";

const args = process.argv.slice(2);
const value = (name: string) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const origins = [
  ...defaultAllowedOrigins,
  ...args.flatMap((a, i) => (a === "--allow-origin" ? [args[i + 1]] : [])),
  ...(process.env.ORVU_PEER_ORIGINS ?? "").split(",").filter(Boolean),
];

const peer = await startPeer({
  port: Number(value("--port") ?? 3000),
  host: value("--host") ?? "127.0.0.1",
  dataFile: value("--data"),
  testMode: args.includes("--test"),
  devMode: !args.includes("--no-dev"),
  allowedOrigins: origins,
});
console.log(`notes peer listening on ${peer.url}`);
const stop = () => void peer.close().then(() => process.exit(0));
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
