// The short date of the whole page: a time today, "Yesterday", a weekday, or day and month.

const day = 86_400_000;

const formats = new Map<string, Intl.DateTimeFormat>();

function format(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const id = `${locale ?? ""}|${JSON.stringify(options)}`;
  let known = formats.get(id);
  if (!known) {
    known = new Intl.DateTimeFormat(locale, options);
    formats.set(id, known);
  }
  return known;
}

// A page's first date format loads the locale's calendar data, tens of milliseconds: it is made
// in a task of its own soon after the page starts, not inside the first render of a list.
if (typeof window !== "undefined") setTimeout(() => format(undefined, { timeStyle: "short" }).format(0), 0);

// Every row shows its date, in its name and its footer, at each render of the list: the text of a
// time depends only on the day it is asked on, so it is kept per day.
const known = new Map<string, string>();
let knownDay = Number.NaN;
const mostKnown = 4096;

export function relativeDate(timestamp: string | number | Date, now: number | Date = Date.now(), locale?: string): string {
  if (typeof timestamp !== "string") return dateText(timestamp, now, locale);
  const current = new Date(now);
  const today = new Date(current.getFullYear(), current.getMonth(), current.getDate()).getTime();
  if (today !== knownDay || known.size >= mostKnown) {
    known.clear();
    knownDay = today;
  }
  const key = locale === undefined ? timestamp : `${locale}|${timestamp}`;
  let text = known.get(key);
  if (text === undefined) {
    text = dateText(timestamp, now, locale);
    known.set(key, text);
  }
  return text;
}

function dateText(timestamp: string | number | Date, now: number | Date, locale: string | undefined): string {
  const time = new Date(timestamp);
  if (Number.isNaN(time.getTime())) return "";
  const current = new Date(now);
  const midnight = new Date(current.getFullYear(), current.getMonth(), current.getDate()).getTime();
  const t = time.getTime();
  const dayMonth = (withYear: boolean) =>
    format(locale, withYear ? { day: "numeric", month: "short", year: "numeric" } : { day: "numeric", month: "short" }).format(time);
  const otherYear = time.getFullYear() !== current.getFullYear();
  // The next midnight by the calendar, so a day with a clock change still ends at midnight.
  const nextMidnight = new Date(current.getFullYear(), current.getMonth(), current.getDate() + 1).getTime();
  if (t >= nextMidnight) return dayMonth(otherYear);
  if (t >= midnight) return format(locale, { timeStyle: "short" }).format(time);
  if (t >= midnight - day) return "Yesterday";
  if (t >= midnight - 6 * day) return format(locale, { weekday: "long" }).format(time);
  return dayMonth(otherYear);
}

export function syncAgeText(lastSyncedAt: string | number | null, now: number): string {
  if (lastSyncedAt === null) return "Not synced yet";
  const since = typeof lastSyncedAt === "number" ? lastSyncedAt : Date.parse(lastSyncedAt);
  if (Number.isNaN(since)) return "Not synced yet";
  const minutes = Math.floor(Math.max(0, now - since) / 60_000);
  if (minutes < 1) return "Synced just now";
  if (minutes < 60) return `Synced ${minutes} min ago`;
  return `Synced ${Math.floor(minutes / 60)} h ago`;
}
