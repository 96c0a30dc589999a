// A pull reads every note's summary, 10,000 at a start for a large library; zod copies each one
// field by field and allocated about 28 MiB doing so. A summary that is exactly what the schema
// describes is taken as it is here; anything else (an unknown field, a wrong value) goes to zod,
// which strips or explains it. The full notes the pull then fetches, one by one, are read the
// same way.
import { isTimestamp, Note, NoteSummary } from "./contract.ts";
import { z } from "./zod.ts";

const uuid = z.regexes.uuid();
const roles = new Set<unknown>(NoteSummary.shape.role.options);
const summaryKeys = new Set(Object.keys(NoteSummary.shape));
const noteKeys = new Set(Object.keys(Note.shape));
const ownerKeys = new Set(Object.keys(NoteSummary.shape.owner.shape));

type Fields = { readonly [key: string]: unknown };

function isRecord(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Exactly these keys, each an own enumerable property. */
function hasKeys(value: Fields, keys: ReadonlySet<string>): boolean {
  let count = 0;
  for (const key in value) {
    if (!Object.hasOwn(value, key) || !keys.has(key)) return false;
    count++;
  }
  return count === keys.size;
}

const isString = (value: unknown): value is string => typeof value === "string";
const isBoolean = (value: unknown): value is boolean => typeof value === "boolean";
const isId = (value: unknown): boolean => isString(value) && uuid.test(value);
const isTime = (value: unknown): boolean => isString(value) && isTimestamp(value);
const isTimeOrNull = (value: unknown): boolean => value === null || isTime(value);

function isStringList(value: unknown): boolean {
  if (!Array.isArray(value)) return false;
  for (let at = 0; at < value.length; at++) if (!isString(value[at])) return false;
  return true;
}

/** The fields a note and its summary share, as the schema has them. */
function sharedFieldsOk(item: Fields): boolean {
  const owner = item.owner;
  const revision = item.revision;
  return (
    isId(item.id) &&
    (item.ownerId === null || isId(item.ownerId)) &&
    isRecord(owner) &&
    hasKeys(owner, ownerKeys) &&
    isString(owner.name) &&
    isBoolean(owner.isYou) &&
    isString(item.title) &&
    isStringList(item.tags) &&
    isBoolean(item.pinned) &&
    isBoolean(item.archived) &&
    isBoolean(item.trashed) &&
    isTimeOrNull(item.archivedAt) &&
    isTimeOrNull(item.trashedAt) &&
    isTime(item.createdAt) &&
    isTime(item.updatedAt) &&
    typeof revision === "number" &&
    Number.isSafeInteger(revision) &&
    revision >= 1 &&
    isString(item.contentHash) &&
    roles.has(item.role)
  );
}

/** The item as the summary it is, when it is one with nothing to strip; null sends it to zod. */
export function readNoteSummary(item: unknown): NoteSummary | null {
  if (!isRecord(item) || !hasKeys(item, summaryKeys)) return null;
  return sharedFieldsOk(item) && isString(item.excerpt) ? (item as NoteSummary) : null;
}

/** The item as the note it is, when it is one with nothing to strip; null sends it to zod. */
export function readNote(item: unknown): Note | null {
  if (!isRecord(item) || !hasKeys(item, noteKeys)) return null;
  return sharedFieldsOk(item) && isString(item.body) ? (item as Note) : null;
}
