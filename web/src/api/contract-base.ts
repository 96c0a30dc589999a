// The pieces of the notes server's contract that start-up reads too (the account cached on
// the device), apart from the rest so the first screen does not wait for every schema to be built.
import { z } from "./zod.ts";

type Meta = { id: string; description?: string };

/** Every schema of the contract under its id. Nothing depends on it but lookups by id. */
export const apiRegistry = z.registry<Meta>();

export function reg<T extends z.ZodType>(id: string, schema: T): T {
  apiRegistry.add(schema, { id });
  return schema;
}

// --- shared pieces ------------------------------------------------------------------------

const timestampPattern = /^(\d{4})-(\d{2})-(\d{2})T([01]\d|2[0-3]):([0-5]\d):([0-5]\d)(\.\d+)?Z$/;

function isCalendarDate(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
  return day <= days;
}

/** The number the digits at [from, to) spell. */
function digitsAt(text: string, from: number, to: number): number {
  let value = 0;
  for (let at = from; at < to; at++) value = value * 10 + text.charCodeAt(at) - 48;
  return value;
}

/** True for an ISO-8601 UTC date-time with seconds and "Z" on a real calendar date. Read
 *  without a match array: a pull checks four of them in every one of thousands of summaries. */
export function isTimestamp(text: string): boolean {
  return timestampPattern.test(text) && isCalendarDate(digitsAt(text, 0, 4), digitsAt(text, 5, 7), digitsAt(text, 8, 10));
}

// zod's own datetime check lets seconds be left out, so the format is checked here.
export const Timestamp = reg(
  "Timestamp",
  z
    .string()
    .refine(isTimestamp, { message: "Invalid ISO-8601 UTC timestamp" })
    .describe("ISO-8601 UTC timestamp"),
);
/**
 * A check that a text is `min`..`max` UTF-16 code units long, the contract's measure of text;
 * zod's own string `min` and `max` count code points, so an astral character would count once.
 */
export function unitLength(min: number, max: number) {
  return (value: string, ctx: z.RefinementCtx) => {
    if (value.length < min) ctx.addIssue({ code: "custom", message: `Too short: expected at least ${min} characters` });
    else if (value.length > max) ctx.addIssue({ code: "custom", message: `Too long: expected at most ${max} characters` });
  };
}

/** Text of `min`..`max` UTF-16 units; trimmed first when asked (the limits apply to what remains). */
export function text(min: number, max: number, options: { trim?: boolean } = {}) {
  return (options.trim ? z.string().trim() : z.string()).superRefine(unitLength(min, max));
}

export const Id = reg("Id", z.uuid());
export const Email = z.email();
export const Url = z.url();
export const Int = z.number().int();
export const Cursor = text(0, 512);
/** A limit from a query string arrives as text. */
export const limit = (max: number, fallback: number) => z.coerce.number().int().min(1).max(max).default(fallback);

/** A page of T: `nextCursor` null means there is nothing more. */
export function pageOf<T extends z.ZodType>(item: T) {
  return z.object({ items: z.array(item), nextCursor: z.string().nullable() });
}

// --- users ------------------------------------------------------------------------------

export const User = reg(
  "User",
  z.object({
    id: Id,
    email: Email,
    name: z.string(),
    image: z.string().nullable(),
    emailVerified: z.boolean(),
    createdAt: Timestamp,
  }),
);
export type User = z.output<typeof User>;
