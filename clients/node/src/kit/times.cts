// Times and lengths as a test writes them: "in 10 minutes", "2 hours ago",
// "tomorrow 09:30", "1 hour 30 minutes", read against the world's "now".

/**
 * An instant: a Date, or text: "now"; "in 10 minutes", "in 1 hour 30 minutes"; "2 hours ago"; "today", "tomorrow",
 * "yesterday" (the local midnight that starts that day), each optionally with a local time ("tomorrow 09:30");
 * or RFC 3339 text ("2026-05-01T09:30:00Z"). Units: ms, s (second), min (minute), h (hour), d (day: 24 hours), w
 * (week), singular or plural.
 */
export type TimeSpec = Date | string;

/** A length: milliseconds, or text such as "30 minutes", "1 hour 30 minutes", "90s". Units as for TimeSpec. */
export type DurationSpec = number | string;

const UNIT_MS: ReadonlyMap<string, number> = new Map(
  (
    [
      [1, ["ms", "millisecond", "milliseconds"]],
      [1_000, ["s", "sec", "secs", "second", "seconds"]],
      [60_000, ["m", "min", "mins", "minute", "minutes"]],
      [3_600_000, ["h", "hr", "hrs", "hour", "hours"]],
      [86_400_000, ["d", "day", "days"]],
      [604_800_000, ["w", "week", "weeks"]],
    ] as Array<[number, string[]]>
  ).flatMap(([ms, names]) => names.map((name): [string, number] => [name, ms])),
);

// RFC 3339: a date, a time and a zone.
const RFC3339 = /^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?([Zz]|[+-]\d{2}:\d{2})$/;
const DAYS: ReadonlyMap<string, number> = new Map([
  ["yesterday", -1],
  ["today", 0],
  ["tomorrow", 1],
]);

/** A length in milliseconds; throws a TypeError for text it cannot read. */
export function durationMs(spec: DurationSpec): number {
  if (typeof spec === "number") {
    if (!Number.isFinite(spec) || spec < 0) throw new TypeError(`a duration must be 0 or more milliseconds, not ${spec}`);
    return spec;
  }
  if (typeof spec !== "string") throw new TypeError(`a duration must be milliseconds or text such as "30 minutes", not ${typeof spec}`);
  // Amounts and units, apart or together ("1h30m"), joined by spaces, commas or "and".
  const text = spec.trim().toLowerCase();
  const step = /(\d+(?:\.\d+)?)\s*([a-z]+)(?:\s*,\s*|\s+and\s+|\s*)/y;
  let total = 0;
  for (let at = 0; at < text.length || at === 0; at = step.lastIndex) {
    step.lastIndex = at;
    const found = step.exec(text);
    const unit = found ? UNIT_MS.get(found[2] as string) : undefined;
    if (!found || unit === undefined) throw new TypeError(`"${spec}" is no duration (write it as "30 minutes" or "1 hour 30 minutes")`);
    total += Number(found[1]) * unit;
  }
  return Math.round(total);
}

/** The local midnight that starts the day `offset` days from `now`'s. */
function localMidnight(now: Date, offset: number): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
}

/** The instant `spec` names, read against `now`; throws a TypeError for text it cannot read. */
export function resolveTime(spec: TimeSpec, now: Date): Date {
  if (spec instanceof Date) {
    if (Number.isNaN(spec.getTime())) throw new TypeError("an invalid Date is no time");
    return new Date(spec.getTime());
  }
  if (typeof spec !== "string") throw new TypeError(`a time must be a Date or text such as "in 10 minutes", not ${typeof spec}`);
  const text = spec.trim().toLowerCase();
  if (text === "now") return new Date(now.getTime());
  const ahead = /^in\s+(.+)$/.exec(text);
  if (ahead) return new Date(now.getTime() + durationMs(ahead[1] as string));
  const ago = /^(.+?)\s+ago$/.exec(text);
  if (ago) return new Date(now.getTime() - durationMs(ago[1] as string));
  const day = /^(yesterday|today|tomorrow)(?:\s+(\d{1,2}):(\d{2}))?$/.exec(text);
  if (day) {
    const midnight = localMidnight(now, DAYS.get(day[1] as string) as number);
    if (day[2] === undefined) return midnight;
    const [hours, minutes] = [Number(day[2]), Number(day[3])];
    if (hours > 23 || minutes > 59) throw new TypeError(`"${spec}" has no such time of day`);
    return new Date(midnight.getFullYear(), midnight.getMonth(), midnight.getDate(), hours, minutes);
  }
  if (RFC3339.test(spec.trim())) {
    const parsed = new Date(spec.trim());
    if (!Number.isNaN(parsed.getTime())) return parsed;
  }
  throw new TypeError(`"${spec}" is no time (write "now", "in 10 minutes", "2 hours ago", "tomorrow 09:30" or RFC 3339 text)`);
}

/** The instant in whole seconds (a calendar's times have no fractions), earlier fractions dropped. */
export function wholeSeconds(date: Date): Date {
  return new Date(Math.floor(date.getTime() / 1000) * 1000);
}

/** As the helper writes an instant: "2026-05-01T09:30:00Z". */
export function wireTime(date: Date): string {
  return wholeSeconds(date).toISOString().replace(".000Z", "Z");
}

/** The local date of `date` as "YYYY-MM-DD". */
export function localDateText(date: Date): string {
  const pad = (n: number, width = 2): string => String(n).padStart(width, "0");
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
