// Day, time and version texts of the history panel, in the user's locale and time zone.
import type { VersionSummary } from "../../api/contract.ts";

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

const startOfDay = (time: Date) => new Date(time.getFullYear(), time.getMonth(), time.getDate()).getTime();

/** "Today", "Yesterday", or the day and month written out (with the year when not this year). */
export function dayLabel(timestamp: string | number | Date, now: number | Date = Date.now(), locale?: string): string {
  const time = new Date(timestamp);
  if (Number.isNaN(time.getTime())) return "";
  const current = new Date(now);
  // Rounded, so a day of 23 or 25 hours around a clock change still counts as one.
  const days = Math.round((startOfDay(current) - startOfDay(time)) / day);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  const withYear = time.getFullYear() !== current.getFullYear();
  return format(locale, withYear ? { day: "numeric", month: "long", year: "numeric" } : { day: "numeric", month: "long" }).format(time);
}

/** The time of day in the locale's short style. */
export function timeLabel(timestamp: string | number | Date, locale?: string): string {
  const time = new Date(timestamp);
  return Number.isNaN(time.getTime()) ? "" : format(locale, { timeStyle: "short" }).format(time);
}

/** "Launch, today at 09:30" for a named version, "Version from yesterday at 23:59" for others. */
export function versionLabel(
  version: Pick<VersionSummary, "label" | "createdAt">,
  now: number | Date = Date.now(),
  locale?: string,
): string {
  const dayText = dayLabel(version.createdAt, now, locale);
  const moment = `${dayText === "Today" || dayText === "Yesterday" ? dayText.toLowerCase() : dayText} at ${timeLabel(version.createdAt, locale)}`;
  return version.label ? `${version.label}, ${moment}` : `Version from ${moment}`;
}
