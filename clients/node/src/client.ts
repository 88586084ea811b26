// The host's side of the helper: starts the process, numbers requests and
// matches replies by id, delivers pushes as events, keeps the number of
// unanswered requests within what the helper reads ahead, and survives (or,
// when asked, replaces) a helper that dies.
import { spawn, type ChildProcessByStdio } from "node:child_process";
import { EventEmitter } from "node:events";
import { performance } from "node:perf_hooks";
import type { Readable, Writable } from "node:stream";

import { LineSplitter } from "./lines.js";
import type {
  AppIconQuery,
  AppSetIconArgs,
  CalendarEvent,
  CalendarEventsQuery,
  CalendarInfo,
  CalendarStatus,
  ErrorCode,
  HelloResult,
  MicProcess,
} from "./protocol.js";

/** The most requests the helper reads ahead before it has answered them. */
export const HELPER_READ_AHEAD = 1024;

/** How the helper is started and looked after. */
export interface NativeHelperOptions {
  /** The path of the native-helper executable. */
  path: string;
  /** The helper's environment; default: this process's. */
  env?: NodeJS.ProcessEnv;
  /**
   * The time limit of every request but "calendar.request", in milliseconds; default 30000. 0 or Infinity: none.
   * A request can set its own.
   */
  timeoutMs?: number;
  /** Start a new helper when one ends without `close()`: false (the default), true, or the backoff to use. */
  restart?: boolean | RestartOptions;
  /** At most this many requests are sent and unanswered at once (1 to 1024, the default); the rest wait here. */
  maxInFlight?: number;
  /** The helper's standard error: "ignore" (the default) or "inherit" (this process's). It writes nothing there. */
  stderr?: "ignore" | "inherit";
}

/** The backoff between restarts. */
export interface RestartOptions {
  /** The wait before the first restart, in milliseconds; default 250. Each further restart in a row waits twice the last. */
  initialDelayMs?: number;
  /** The longest wait, in milliseconds; default 10000. */
  maxDelayMs?: number;
  /** How many restarts in a row before giving up; default Infinity. */
  maxAttempts?: number;
  /** A helper that ran this long ends a row of restarts: the next waits `initialDelayMs` again. Default 60000. */
  resetAfterMs?: number;
}

/** Options of one request. */
export interface RequestOptions {
  /** The time limit in milliseconds, from the call; 0 or Infinity: none. Default: the client's `timeoutMs`. */
  timeoutMs?: number;
  /** Aborting it rejects the request with "aborted" (a request not yet sent is never sent). */
  signal?: AbortSignal;
}

/** How a helper process ended. */
export interface HelperExit {
  /** Its exit status, or null when a signal ended it or it never started. */
  code: number | null;
  /** The signal that ended it, or null. */
  signal: NodeJS.Signals | null;
  /** Why it could not be started, when it could not. */
  error?: Error;
  /** Whether a new helper will be started (the `restart` option). */
  restarting: boolean;
}

/** A new helper was started in place of one that ended. */
export interface HelperRestart {
  /** 1 for the first restart in a row, 2 for the next, ... */
  attempt: number;
  /** How long the client waited before starting it, in milliseconds. */
  delayMs: number;
}

/** The events of a NativeHelper and their arguments. */
export interface NativeHelperEvents {
  /** The calendar database changed: read the calendars or events again. */
  "calendar.changed": [];
  /** While the microphone watcher is on: every process that records audio, sorted by pid. */
  "mic.changed": [processes: MicProcess[]];
  /** A helper process ended. Requests it had not answered have been rejected with "exited" (or "closed"). */
  exit: [exit: HelperExit];
  /**
   * A new helper runs in place of the one that ended. The microphone watcher is switched on again if it was
   * on; pushes may have been missed meanwhile, so read again what the host shows.
   */
  restart: [restart: HelperRestart];
}

/** The error a request rejects with: the helper's error reply, or one of the client's own codes. */
export class NativeHelperError extends Error {
  /** The helper's error code, or the client's: "timeout", "aborted", "exited", "closed". */
  readonly code: ErrorCode;
  /** The request's type, "calendar.list" for instance. */
  readonly requestType: string;

  constructor(code: ErrorCode, requestType: string, message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "NativeHelperError";
    this.code = code;
    this.requestType = requestType;
  }
}

type HelperProcess = ChildProcessByStdio<Writable, Readable, null>;

type State = "running" | "restarting" | "closing" | "closed" | "exited";

interface Request {
  readonly type: string;
  // The request as JSON without its id: "{" then its members.
  readonly body: string;
  // For "mic.watch": whether it switches the watcher on.
  readonly watchOn?: boolean;
  resolve(value: unknown): void;
  reject(error: NativeHelperError): void;
  settled: boolean;
  timer?: NodeJS.Timeout;
  signal?: AbortSignal;
  onAbort?: () => void;
  /** Set when it is sent. */
  id?: number;
}

const DEFAULT_TIMEOUT_MS = 30_000;
const DEFAULT_CLOSE_TIMEOUT_MS = 10_000;
// Requests are written together up to about this many characters.
const WRITE_BATCH = 64 * 1024;

function timeLimit(ms: number | undefined): number | undefined {
  return ms !== undefined && Number.isFinite(ms) && ms > 0 ? ms : undefined;
}

function dateText(date: Date | string): string {
  if (typeof date === "string") return date;
  // An invalid Date is sent as text the helper refuses ("bad-range").
  return Number.isNaN(date.getTime()) ? "Invalid Date" : date.toISOString();
}

// The request as one line of JSON without its id, or the error that makes it
// no JSON object (a BigInt or a cycle among the arguments, say).
function requestBody(type: string, args: Record<string, unknown>): string | Error {
  const members: Record<string, unknown> = { ...args, type };
  delete members.id;
  let text: string | undefined;
  try {
    text = JSON.stringify(members);
  } catch (error) {
    return error instanceof Error ? error : new TypeError(String(error));
  }
  if (text === undefined || !text.startsWith("{")) return new TypeError("the request's arguments are no JSON object");
  return text;
}

function exitText(exit: { code: number | null; signal: NodeJS.Signals | null; error?: Error }): string {
  if (exit.error) return `could not be started (${exit.error.message})`;
  if (exit.signal) return `was ended by ${exit.signal}`;
  return `exited with status ${String(exit.code)}`;
}

/**
 * One helper process and the requests sent to it. The constructor starts the helper; `close()` ends it.
 *
 * Every request method returns a promise of the typed result. It rejects with a NativeHelperError whose `code`
 * is the helper's error code or one of the client's ("timeout", "aborted", "exited", "closed"). Pushes arrive as
 * the events "calendar.changed" and "mic.changed". The client never emits "error" and never throws into the
 * host: lines that are not JSON, and messages that match no request, are ignored.
 */
export class NativeHelper extends EventEmitter {
  private readonly options: NativeHelperOptions;
  private readonly defaultTimeoutMs: number | undefined;
  private readonly maxInFlight: number;
  private readonly restartOptions: Required<RestartOptions> | undefined;

  private state: State = "running";
  private child: HelperProcess | undefined;
  private startedAt = 0;
  private lastExit: HelperExit = { code: null, signal: null, restarting: false };

  // Requests not yet sent, oldest first, from `queueHead` on (settled ones are skipped when reached).
  private queue: Request[] = [];
  private queueHead = 0;
  // Sent requests still waiting for their reply, by id.
  private readonly pending = new Map<number, Request>();
  // Ids are given in the order requests are written, so every request after
  // the highest answered id may still be unread by the helper: their number
  // is what the read-ahead bound limits. (The helper handles requests in
  // order and answers each while handling it, except "calendar.request",
  // whose reply comes later; an answer therefore proves every earlier
  // request handled.) Ids at or below `firstIdOfChild` belong to an earlier
  // helper process.
  private lastSentId = 0;
  private highestAnsweredId = 0;
  private firstIdOfChild = 0;
  // The input pipe is full: wait for "drain".
  private blocked = false;
  private pumpScheduled = false;

  // The microphone watcher as last switched by a request sent to the helper.
  private micWatchOn = false;

  private restartsInARow = 0;
  private restartTimer: NodeJS.Timeout | undefined;
  private closeTimer: NodeJS.Timeout | undefined;
  private closing: Promise<HelperExit> | undefined;
  private resolveClose: ((exit: HelperExit) => void) | undefined;

  constructor(options: NativeHelperOptions) {
    super();
    this.options = options;
    this.defaultTimeoutMs = timeLimit(options.timeoutMs ?? DEFAULT_TIMEOUT_MS);
    const max = options.maxInFlight ?? HELPER_READ_AHEAD;
    this.maxInFlight = Number.isFinite(max) ? Math.min(HELPER_READ_AHEAD, Math.max(1, Math.floor(max))) : HELPER_READ_AHEAD;
    const restart = options.restart === true ? {} : options.restart || undefined;
    this.restartOptions = restart && {
      initialDelayMs: restart.initialDelayMs ?? 250,
      maxDelayMs: restart.maxDelayMs ?? 10_000,
      maxAttempts: restart.maxAttempts ?? Infinity,
      resetAfterMs: restart.resetAfterMs ?? 60_000,
    };
    this.start();
  }

  /** The process id of the running helper; undefined while none runs. */
  get pid(): number | undefined {
    return this.child?.pid;
  }

  // --- Requests ---------------------------------------------------------------------------------------------

  /** "hello": the protocol version and whether the microphone watcher works here. */
  hello(options?: RequestOptions): Promise<HelloResult> {
    return this.send("hello", {}, options) as Promise<HelloResult>;
  }

  /** "calendar.status": the calendar permission, read afresh; never prompts. */
  calendarStatus(options?: RequestOptions): Promise<CalendarStatus> {
    return this.send("calendar.status", {}, options) as Promise<CalendarStatus>;
  }

  /**
   * "calendar.request": asks the user for full access to the calendars and resolves with the permission after
   * the decision (a refusal is "denied", not an error). It waits for a person, so it has no time limit unless
   * `options.timeoutMs` gives one.
   */
  calendarRequest(options?: RequestOptions): Promise<CalendarStatus> {
    return this.send("calendar.request", {}, { ...options, timeoutMs: options?.timeoutMs ?? Infinity }) as Promise<CalendarStatus>;
  }

  /** "calendar.list": every event calendar. Rejects with "no-access" without full access. */
  calendarList(options?: RequestOptions): Promise<CalendarInfo[]> {
    return this.send("calendar.list", {}, options) as Promise<CalendarInfo[]>;
  }

  /**
   * "calendar.events": the occurrences of events that overlap the range, by start. Rejects with "no-access"
   * without full access, "bad-range" when `from` or `to` is not a date.
   */
  calendarEvents(query: CalendarEventsQuery, options?: RequestOptions): Promise<CalendarEvent[]> {
    const args: Record<string, unknown> = { from: dateText(query.from), to: dateText(query.to) };
    if (query.calendars !== undefined) args.calendars = query.calendars;
    return this.send("calendar.events", args, options) as Promise<CalendarEvent[]>;
  }

  /**
   * "mic.watch": switches the microphone watcher on or off. Resolves true when the watcher works on this system.
   * Switched on, the current list arrives at once as a "mic.changed" event, then each change.
   */
  micWatch(on: boolean, options?: RequestOptions): Promise<boolean> {
    return this.send("mic.watch", { on }, options) as Promise<boolean>;
  }

  /** "app.icon": the application's icon as a PNG in base64. Rejects with "no-icon". */
  appIcon(query: AppIconQuery, options?: RequestOptions): Promise<string> {
    return this.send("app.icon", { ...query }, options) as Promise<string>;
  }

  /**
   * "app.setIcon": sets the bundle's custom icon from an image file, or removes it when `image` is absent.
   * Resolves whether that was done; rejects with "bad-path" when `path` does not end with ".app".
   */
  appSetIcon(args: AppSetIconArgs, options?: RequestOptions): Promise<boolean> {
    return this.send("app.setIcon", { ...args }, options) as Promise<boolean>;
  }

  /** "app.windowTitles": the titles of the windows of the running applications with these bundle identifiers. */
  appWindowTitles(bundleIds: readonly string[], options?: RequestOptions): Promise<string[]> {
    return this.send("app.windowTitles", { bundleIds }, options) as Promise<string[]>;
  }

  /**
   * Any request, by type: `args` become the request's members beside "id" and "type". Resolves with the
   * reply's result as it came. For request types this client has no method for.
   */
  request(type: string, args: Record<string, unknown> = {}, options?: RequestOptions): Promise<unknown> {
    return this.send(type, args, options);
  }

  // --- Ending -------------------------------------------------------------------------------------------------

  /**
   * Ends the helper's input and waits for it to exit. Requests still waiting in the client (past `maxInFlight`, or
   * while the input pipe is full) are rejected with "closed" at once;
   * requests the helper has not answered by the time it exits are rejected with "closed" then. A helper still
   * running after `timeoutMs` (default 10000) is killed. Later requests reject with "closed". Calling it again
   * gives the same promise.
   */
  close(options?: { timeoutMs?: number }): Promise<HelperExit> {
    if (this.closing) return this.closing;
    // Requests made just before are sent, as far as the helper can take them.
    this.pump();
    this.state = "closing";
    clearTimeout(this.restartTimer);
    this.rejectQueued("closed", "the client was closed before it was sent");
    this.closing = new Promise<HelperExit>((resolve) => {
      this.resolveClose = resolve;
    });
    const child = this.child;
    if (!child) {
      this.finishClose({ ...this.lastExit, restarting: false }, false);
    } else {
      child.stdin.end();
      const limit = timeLimit(options?.timeoutMs ?? DEFAULT_CLOSE_TIMEOUT_MS);
      if (limit !== undefined) this.closeTimer = setTimeout(() => child.kill("SIGKILL"), limit);
    }
    return this.closing;
  }

  // --- Typed events -------------------------------------------------------------------------------------------

  override on<E extends keyof NativeHelperEvents>(event: E, listener: (...args: NativeHelperEvents[E]) => void): this {
    return super.on(event, listener as (...args: unknown[]) => void);
  }

  override once<E extends keyof NativeHelperEvents>(event: E, listener: (...args: NativeHelperEvents[E]) => void): this {
    return super.once(event, listener as (...args: unknown[]) => void);
  }

  override off<E extends keyof NativeHelperEvents>(event: E, listener: (...args: NativeHelperEvents[E]) => void): this {
    return super.off(event, listener as (...args: unknown[]) => void);
  }

  override emit<E extends keyof NativeHelperEvents>(event: E, ...args: NativeHelperEvents[E]): boolean {
    return super.emit(event, ...args);
  }

  // Emits in the order the messages came. A listener that throws is the
  // host's own fault and reaches the host as an uncaught exception, but on a
  // later tick, so it cannot stop the handling of the messages after it.
  private emitSafely<E extends keyof NativeHelperEvents>(event: E, ...args: NativeHelperEvents[E]): void {
    try {
      this.emit(event, ...args);
    } catch (error) {
      process.nextTick(() => {
        throw error;
      });
    }
  }

  // --- The process --------------------------------------------------------------------------------------------

  // Starts a helper process; throws what spawn throws for options it cannot
  // use (the constructor passes that on to the host).
  private start(): void {
    this.blocked = false;
    this.firstIdOfChild = this.lastSentId;
    this.highestAnsweredId = this.lastSentId;
    this.startedAt = performance.now();
    const child = spawn(this.options.path, [], {
      stdio: ["pipe", "pipe", this.options.stderr ?? "ignore"],
      env: this.options.env ?? process.env,
      windowsHide: true,
    });
    this.child = child;
    const lines = new LineSplitter();
    child.stdout.on("data", (chunk: Buffer) => lines.push(chunk, (line) => this.receive(line)));
    // A write to a helper that has ended fails with EPIPE; the end itself is
    // handled once, on "close".
    child.stdin.on("error", () => {});
    child.stdout.on("error", () => {});
    let spawnError: Error | undefined;
    child.on("error", (error) => {
      if (child.pid === undefined) spawnError = error;
    });
    // "close" comes after the output has been read to its end, so replies
    // written just before the exit are not lost.
    child.on("close", (code, signal) => {
      if (child === this.child) this.ended(spawnError ? null : code, signal, spawnError);
    });
  }

  // The helper process ended (or could not be started).
  private ended(code: number | null, signal: NodeJS.Signals | null, error: Error | undefined): void {
    this.child = undefined;
    const lived = performance.now() - this.startedAt;
    const exit = { code, signal, ...(error ? { error } : {}) };
    const closing = this.state === "closing";
    const why = `the helper ${exitText(exit)} before answering`;
    for (const request of [...this.pending.values()]) this.settle(request, undefined, closing ? "closed" : "exited", why);
    this.pending.clear();

    if (closing) {
      clearTimeout(this.closeTimer);
      this.finishClose({ ...exit, restarting: false }, true);
      return;
    }
    const restart = this.restartOptions;
    if (restart && lived >= restart.resetAfterMs) this.restartsInARow = 0;
    if (restart && this.restartsInARow < restart.maxAttempts) {
      const delayMs = Math.min(restart.maxDelayMs, restart.initialDelayMs * 2 ** this.restartsInARow);
      this.restartsInARow += 1;
      const attempt = this.restartsInARow;
      this.state = "restarting";
      this.lastExit = { ...exit, restarting: true };
      this.restartTimer = setTimeout(() => this.restart(attempt, delayMs), delayMs);
      this.emitSafely("exit", this.lastExit);
      return;
    }
    this.state = "exited";
    this.lastExit = { ...exit, restarting: false };
    this.rejectQueued("exited", `the helper ${exitText(exit)}`);
    this.emitSafely("exit", this.lastExit);
  }

  private restart(attempt: number, delayMs: number): void {
    if (this.state !== "restarting") return;
    this.state = "running";
    try {
      this.start();
    } catch (error) {
      this.ended(null, null, error instanceof Error ? error : new Error(String(error)));
      return;
    }
    const child = this.child;
    child?.once("spawn", () => {
      if (child === this.child) this.emitSafely("restart", { attempt, delayMs });
    });
    // The watcher was on: switch it on again before anything else, so the
    // host hears the current list at once.
    if (this.micWatchOn) this.queueFirst(this.internalRequest("mic.watch", { on: true }));
    this.pump();
  }

  private finishClose(exit: HelperExit, emit: boolean): void {
    this.state = "closed";
    this.lastExit = exit;
    if (emit) this.emitSafely("exit", exit);
    this.resolveClose?.(exit);
  }

  // --- Sending ------------------------------------------------------------------------------------------------

  private send(type: string, args: Record<string, unknown>, options: RequestOptions | undefined): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const body = requestBody(type, args);
      if (body instanceof Error) {
        reject(body);
        return;
      }
      const request: Request = { type, body, resolve, reject, settled: false };
      if (type === "mic.watch") Object.assign(request, { watchOn: args.on === true });
      if (this.state === "closing" || this.state === "closed") {
        this.settle(request, undefined, "closed", "the client is closed");
        return;
      }
      if (this.state === "exited") {
        this.settle(request, undefined, "exited", `the helper ${exitText(this.lastExit)}`);
        return;
      }
      const signal = options?.signal;
      if (signal) {
        if (signal.aborted) {
          this.settle(request, undefined, "aborted", "the request was aborted", signal.reason);
          return;
        }
        request.signal = signal;
        request.onAbort = () => this.settle(request, undefined, "aborted", "the request was aborted", signal.reason);
        signal.addEventListener("abort", request.onAbort, { once: true });
      }
      const limit = options?.timeoutMs !== undefined ? timeLimit(options.timeoutMs) : this.defaultTimeoutMs;
      if (limit !== undefined) {
        request.timer = setTimeout(() => this.settle(request, undefined, "timeout", `no reply within ${limit} ms`), limit);
      }
      this.queue.push(request);
      this.schedulePump();
    });
  }

  // A request of the client's own, whose outcome nobody waits for.
  private internalRequest(type: string, args: Record<string, unknown>): Request {
    const body = requestBody(type, args) as string;
    return { type, body, watchOn: args.on === true, resolve: () => {}, reject: () => {}, settled: false };
  }

  private queueFirst(request: Request): void {
    if (this.queueHead > 0) this.queue[--this.queueHead] = request;
    else this.queue.unshift(request);
  }

  // Sends the queue once the code that is running now is done, so that the
  // requests made together leave in one write.
  private schedulePump(): void {
    if (this.pumpScheduled) return;
    this.pumpScheduled = true;
    queueMicrotask(() => {
      this.pumpScheduled = false;
      this.pump();
    });
  }

  // Sends queued requests while the helper runs, its input pipe takes more
  // and fewer than `maxInFlight` requests may be unread by it.
  private pump(): void {
    const child = this.child;
    if (this.state !== "running" || !child) return;
    let batch = "";
    const write = (): void => {
      if (child.stdin.write(batch)) {
        batch = "";
        return;
      }
      batch = "";
      this.blocked = true;
      child.stdin.once("drain", () => {
        if (child !== this.child) return;
        this.blocked = false;
        this.pump();
      });
    };
    while (!this.blocked && this.queueHead < this.queue.length && this.lastSentId - this.highestAnsweredId < this.maxInFlight) {
      const request = this.queue[this.queueHead++] as Request;
      if (request.settled) continue;
      const id = ++this.lastSentId;
      request.id = id;
      this.pending.set(id, request);
      if (request.watchOn !== undefined) this.micWatchOn = request.watchOn;
      batch += `{"id":${id},${request.body.slice(1)}\n`;
      if (batch.length >= WRITE_BATCH) write();
    }
    if (batch.length > 0) write();
    if (this.queueHead === this.queue.length) {
      this.queue = [];
      this.queueHead = 0;
    } else if (this.queueHead > 1024 && this.queueHead * 2 > this.queue.length) {
      this.queue = this.queue.slice(this.queueHead);
      this.queueHead = 0;
    }
  }

  private rejectQueued(code: "closed" | "exited", why: string): void {
    const queued = this.queue.slice(this.queueHead);
    this.queue = [];
    this.queueHead = 0;
    for (const request of queued) this.settle(request, undefined, code, why);
  }

  // --- Receiving ----------------------------------------------------------------------------------------------

  private receive(line: string): void {
    let message: unknown;
    try {
      message = JSON.parse(line);
    } catch {
      return; // not JSON: ignored
    }
    if (typeof message !== "object" || message === null || Array.isArray(message)) return;
    const fields = message as Record<string, unknown>;
    if ("id" in fields) this.reply(fields);
    else if (typeof fields.push === "string") this.push(fields);
  }

  private reply(message: Record<string, unknown>): void {
    const id = message.id;
    if (typeof id !== "number" || !Number.isInteger(id) || id <= this.firstIdOfChild || id > this.lastSentId) return;
    const isResult = "result" in message;
    if (!isResult && typeof message.error !== "string") return;
    if (id > this.highestAnsweredId) this.highestAnsweredId = id;
    const request = this.pending.get(id);
    if (request) {
      this.pending.delete(id);
      if (isResult) this.settle(request, message.result);
      else this.settle(request, undefined, message.error as ErrorCode, `the helper answered "${message.error as string}"`);
    }
    this.schedulePump();
  }

  private push(message: Record<string, unknown>): void {
    if (message.push === "calendar.changed") {
      this.emitSafely("calendar.changed");
    } else if (message.push === "mic.changed" && Array.isArray(message.processes)) {
      this.emitSafely("mic.changed", message.processes as MicProcess[]);
    }
  }

  // Resolves (no code) or rejects a request once, and lets go of its timer,
  // its abort listener and its place among the pending.
  private settle(request: Request, result: unknown, code?: ErrorCode, why?: string, cause?: unknown): void {
    if (request.settled) return;
    request.settled = true;
    clearTimeout(request.timer);
    if (request.onAbort) request.signal?.removeEventListener("abort", request.onAbort);
    if (request.id !== undefined) this.pending.delete(request.id);
    if (code === undefined) {
      request.resolve(result);
      return;
    }
    const message = `native-helper "${request.type}": ${why ?? code}`;
    request.reject(new NativeHelperError(code, request.type, message, cause === undefined ? undefined : { cause }));
  }
}
