// What travels between the main window and the Settings window. Receivers validate; unknown
// fields are stripped, and one invalid message makes its whole envelope invalid.
import { z } from "../api/zod.ts";

const syncSummary = z.object({
  type: z.literal("sync-summary"),
  status: z.object({
    phase: z.enum(["idle", "syncing", "offline", "error", "signedOut"]),
    lastSyncedAt: z.string().nullable(),
    pending: z.number(),
    error: z.string().nullable(),
    stuck: z.number().optional(),
  }),
  notesOnDevice: z.number(),
});

/** Why a window's session changed: the user signed out there, or it ended any other way. */
export type SessionChangeReason = "signedOut" | "ended";

// A reason this build does not know (or none) reads as "ended" and never spoils the message.
const sessionChangeReason = z.unknown().optional().transform((value): SessionChangeReason => (value === "signedOut" ? "signedOut" : "ended"));

export const relayMessageSchema = z.discriminatedUnion("type", [
  syncSummary,
  z.object({ type: z.literal("sync-now") }),
  z.object({ type: z.literal("export-notes") }),
  z.object({ type: z.literal("request-summary") }),
  z.object({
    type: z.literal("open-external"),
    url: z.string().max(4096).regex(/^https?:\/\//i),
  }),
  z.object({ type: z.literal("session-changed"), reason: sessionChangeReason }),
  z.object({ type: z.literal("shortcuts-changed") }),
]);

/** A relay message as received (validated, with the session reason filled in). */
export type RelayMessage = z.output<typeof relayMessageSchema>;
/** A relay message as posted: the session reason may be left out. */
export type RelayMessageInput =
  | Exclude<RelayMessage, { type: "session-changed" }>
  | { type: "session-changed"; reason?: SessionChangeReason };

export const relayEnvelopeSchema = z.object({
  id: z.string(),
  from: z.string(),
  message: relayMessageSchema,
});

export type RelayEnvelope = z.output<typeof relayEnvelopeSchema>;

/** The envelope in the data, or null when it is not a valid one. */
export function parseRelayEnvelope(data: unknown): RelayEnvelope | null {
  const parsed = relayEnvelopeSchema.safeParse(data);
  return parsed.success ? parsed.data : null;
}
