export * from "./bindings.ts";
export { inShell, windowLabel, type ShellEvent, type ShellGlobal } from "./bridge.ts";
export {
  commandResult,
  IpcFailure,
  isIpcError,
  isIpcFailure,
  shellCommands,
  unwrapCommand,
  type BridgeRefusal,
  type CommandError,
  type CommandResult,
  type ShellCommandResults,
} from "./commands.ts";
export { shellEvents, subscribeShellEvents, type ShellEventChannel, type ShellEventHandlers, type Unlisten } from "./events.ts";
export { browserAppInfo, browserWindowChrome, changeApiServer, developmentApiBaseUrl, getAppInfo, resetApiServer } from "./app-info.ts";
export { sessionTokenStore, type SessionTokenStore } from "./session-token-store.ts";
export { showCurrentWindow } from "./window.ts";
export { copyText, copyTextWhenReady, isWebAddress, openExternal, openInNewTab } from "./external.ts";
export {
  ShellEventRouter,
  type CallbackHandler,
  type CallbackParsers,
  type ShellEventListener,
  type ShellEventRouterOptions,
  type SubscribeShellEvents,
} from "./event-router.ts";
export { relayChannelName, WindowRelay, type RelayListener } from "./relay.ts";
export { parseRelayEnvelope, relayEnvelopeSchema, relayMessageSchema, type RelayEnvelope, type RelayMessage, type RelayMessageInput, type SessionChangeReason } from "./relay-message.ts";
export { commitViews, onPageExit, runPageExit, type PageExitHandler, type PageExitOptions, type PageExitPhase } from "./page-exit.ts";
