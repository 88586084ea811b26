// The checks a request's arguments pass before anything is sent. A plain
// JavaScript host gets types wrong that TypeScript would have caught; each
// check throws a TypeError naming the argument, which the client turns into a
// "bad-argument" rejection, so a wrong argument never reaches the helper with
// another meaning and never waits out a time limit.
import type { AppIconQuery, AppSetIconArgs, CalendarEventsQuery, RemindersQuery } from "./protocol.cjs";
import type { NativeHelperOptions, RequestOptions } from "./client-types.cjs";

function describe(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (value instanceof Date) return "a Date";
  const type = typeof value;
  return type === "object" ? "an object" : type === "undefined" ? "undefined" : `a ${type}`;
}

function wrong(name: string, wanted: string, value: unknown): TypeError {
  return new TypeError(`${name} must be ${wanted}, not ${describe(value)}`);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value) as unknown;
  return prototype === Object.prototype || prototype === null;
}

function checkObject(name: string, value: unknown): Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw wrong(name, "an object", value);
  return value as Record<string, unknown>;
}

export function checkBoolean(name: string, value: unknown): boolean {
  if (typeof value !== "boolean") throw wrong(name, "a boolean", value);
  return value;
}

function checkText(name: string, value: unknown): string {
  if (typeof value !== "string") throw wrong(name, "a string", value);
  return value;
}

function checkOptionalText(name: string, value: unknown): string | undefined {
  return value === undefined ? undefined : checkText(name, value);
}

export function checkStringList(name: string, value: unknown): readonly string[] {
  if (!Array.isArray(value)) throw wrong(name, "an array of strings", value);
  value.forEach((item: unknown, index) => checkText(`${name}[${index}]`, item));
  return value as string[];
}

// A Date as RFC 3339 text in UTC, or the caller's own text. An invalid Date
// is sent as text the helper refuses ("bad-range"), as any other bad date.
function dateText(name: string, value: unknown): string {
  if (typeof value === "string") return value;
  if (!(value instanceof Date)) throw wrong(name, "a Date or an RFC 3339 string", value);
  return Number.isNaN(value.getTime()) ? "Invalid Date" : value.toISOString();
}

export function checkEventsQuery(query: CalendarEventsQuery): Record<string, unknown> {
  const fields = checkObject("the query", query);
  const args: Record<string, unknown> = { from: dateText("from", fields.from), to: dateText("to", fields.to) };
  if (fields.calendars !== undefined) args.calendars = checkStringList("calendars", fields.calendars);
  return args;
}

export function checkRemindersQuery(query: RemindersQuery | undefined): Record<string, unknown> {
  const fields = checkObject("the query", query ?? {});
  const args: Record<string, unknown> = {};
  if (fields.lists !== undefined) args.lists = checkStringList("lists", fields.lists);
  if (fields.state !== undefined) {
    if (fields.state !== "open" && fields.state !== "completed" && fields.state !== "all") {
      throw new TypeError(`state must be "open", "completed" or "all", not ${JSON.stringify(fields.state) ?? describe(fields.state)}`);
    }
    args.state = fields.state;
  }
  if (fields.from !== undefined) args.from = dateText("from", fields.from);
  if (fields.to !== undefined) args.to = dateText("to", fields.to);
  return args;
}

export function checkAppIconQuery(query: AppIconQuery): Record<string, unknown> {
  const fields = checkObject("the query", query);
  const args: Record<string, unknown> = {};
  for (const name of ["path", "bundleId", "url"] as const) {
    const text = checkOptionalText(name, fields[name]);
    if (text !== undefined) args[name] = text;
  }
  if (fields.size !== undefined) {
    if (typeof fields.size !== "number" || !Number.isFinite(fields.size)) throw wrong("size", "a finite number", fields.size);
    args.size = fields.size;
  }
  return args;
}

export function checkAppSetIconArgs(input: AppSetIconArgs): Record<string, unknown> {
  const fields = checkObject("the arguments", input);
  const args: Record<string, unknown> = { path: checkText("path", fields.path) };
  const image = checkOptionalText("image", fields.image);
  if (image !== undefined) args.image = image;
  return args;
}

export function checkRequestArgs(type: unknown, args: unknown): Record<string, unknown> {
  if (typeof type !== "string" || type === "") throw wrong("the request type", "a non-empty string", type);
  if (args === undefined) return {};
  if (!isPlainObject(args)) throw wrong("the arguments", "a plain object", args);
  return args;
}

function isAbortSignal(value: unknown): value is AbortSignal {
  if (typeof value !== "object" || value === null) return false;
  const signal = value as Partial<AbortSignal>;
  return typeof signal.aborted === "boolean" && typeof signal.addEventListener === "function";
}

// A time in milliseconds: 0 or more, Infinity included.
function checkMilliseconds(name: string, value: unknown): number {
  if (typeof value !== "number" || !(value >= 0)) throw wrong(name, "a number of milliseconds, 0 or more", value);
  return value;
}

function checkOptionalCount(name: string, value: unknown, least: number): void {
  if (value !== undefined && (typeof value !== "number" || !(value >= least))) throw wrong(name, `a number, ${least} or more`, value);
}

/**
 * Checks the client's options as the request options are checked, and throws a TypeError naming the first that is
 * wrong: a wrong option is a mistake in the host's code, found at once rather than by a time limit that never
 * fires.
 */
export function checkClientOptions(options: unknown): NativeHelperOptions {
  const fields = checkObject("the options", options);
  if (typeof fields.path !== "string" || fields.path === "") throw wrong("path", "a non-empty string", fields.path);
  if (fields.env !== undefined) checkObject("env", fields.env);
  if (fields.timeoutMs !== undefined) checkMilliseconds("timeoutMs", fields.timeoutMs);
  if (fields.watchdogMs !== undefined) checkMilliseconds("watchdogMs", fields.watchdogMs);
  checkOptionalCount("retry", fields.retry, 0);
  checkOptionalCount("maxInFlight", fields.maxInFlight, 1);
  const restart = fields.restart;
  if (restart !== undefined && typeof restart !== "boolean") {
    const backoff = checkObject("restart", restart);
    for (const name of ["initialDelayMs", "maxDelayMs", "resetAfterMs"] as const) {
      if (backoff[name] !== undefined) checkMilliseconds(`restart.${name}`, backoff[name]);
    }
    checkOptionalCount("restart.maxAttempts", backoff.maxAttempts, 0);
  }
  const stderr = fields.stderr;
  if (stderr !== undefined && typeof stderr !== "function" && stderr !== "ignore" && stderr !== "inherit" && stderr !== "pipe") {
    throw wrong("stderr", '"ignore", "inherit", "pipe" or a function', stderr);
  }
  if (fields.trace !== undefined && typeof fields.trace !== "function") throw wrong("trace", "a function", fields.trace);
  return options as NativeHelperOptions;
}

export function checkOptions(options: unknown): RequestOptions {
  if (options === undefined || options === null) return {};
  const fields = checkObject("the options", options);
  const checked: RequestOptions = {};
  if (fields.timeoutMs !== undefined) {
    checked.timeoutMs = checkMilliseconds("timeoutMs", fields.timeoutMs);
  }
  if (fields.signal !== undefined) {
    if (!isAbortSignal(fields.signal)) throw wrong("signal", "an AbortSignal", fields.signal);
    checked.signal = fields.signal;
  }
  if (fields.retry !== undefined) {
    if (typeof fields.retry !== "number" || !(fields.retry >= 0)) throw wrong("retry", "a number of times, 0 or more", fields.retry);
    checked.retry = fields.retry;
  }
  return checked;
}

// A string that is not well-formed UTF-16 holds a lone surrogate, which
// JSON.stringify writes as a \ud800-\udfff escape (a pair it writes as the
// character itself). Such an escape is preceded by an odd number of
// backslashes; an even number would be escaped backslashes and then text.
const LONE_SURROGATE = /(?:^|[^\\])(?:\\\\)*\\ud[89a-f][0-9a-f]{2}/;

/**
 * The request as one line of JSON without its id ("{" and its members, "type" among them). Throws a TypeError for
 * arguments JSON cannot carry (a BigInt, a cycle) and for text that is not well-formed Unicode, which the helper
 * would drop with the whole line, unanswered.
 */
export function requestBody(type: string, args: Record<string, unknown>): string {
  const members: Record<string, unknown> = { ...args, type };
  delete members.id;
  const text = JSON.stringify(members) as string | undefined;
  if (text === undefined || !text.startsWith("{")) throw new TypeError("the arguments are no JSON object");
  if (text.includes("\\ud") && LONE_SURROGATE.test(text)) {
    throw new TypeError("a string among the arguments is not well-formed Unicode (it holds a lone surrogate)");
  }
  return text;
}
