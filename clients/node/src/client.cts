// The host's side of the helper: starts the process, numbers requests and
// matches replies by id, delivers pushes as events, keeps the number of
// unanswered requests within what the helper reads ahead, and survives (or,
// when asked, replaces) a helper that dies.
import { EventEmitter } from "node:events";
import { constants as osConstants } from "node:os";
import { performance } from "node:perf_hooks";

import {
  HELPER_READ_AHEAD,
  MIN_RESTART_DELAY_MS,
  SIGKILL_DELAY_MS,
  type HelperExit,
  type HelperRestart,
  type HelperState,
  type NativeHelperEvents,
  type NativeHelperOptions,
  type PushEvent,
  type RequestOptions,
  type RestartOptions,
} from "./client-types.cjs";
import { NativeHelperError, exitText } from "./errors.cjs";
import { checkAppIconQuery, checkAppSetIconArgs, checkClientOptions, checkEventsQuery, checkOptions, checkBoolean, checkRemindersQuery, checkRequestArgs, checkStringList, requestBody } from "./arguments.cjs";
import { Deadlines } from "./deadlines.cjs";
import { HelperProcess, type ProcessEnd } from "./process.cjs";
import { PushFeeds, type PlainEmitter } from "./pushes.cjs";
import {
  PROMPTING_REQUESTS,
  READ_ONLY_REQUESTS,
  type AppIconQuery,
  type AppSetIconArgs,
  type AppWindow,
  type CalendarEvent,
  type CalendarEventsQuery,
  type CalendarInfo,
  type CalendarStatus,
  type ErrorCode,
  type HelloResult,
  type MicProcess,
  type NativeHelperRequests,
  type Reminder,
  type RemindersQuery,
  type RequestType,
} from "./protocol.cjs";

export interface NativeHelper {
  /** Closes the client, as `close()` (`await using helper = new NativeHelper(...)`). Where the runtime has it. */
  [Symbol.asyncDispose](): Promise<void>;
}

interface Request {
  readonly type: string;
  // The request as JSON without its id: "{" then its members.
  readonly body: string;
  // For "mic.watch": whether it switches the watcher on.
  readonly watchOn?: boolean;
  // For "mic.active": whether it switches the input watcher on.
  readonly activeOn?: boolean;
  // Its reply may come long after later requests' (PROMPTING_REQUESTS).
  readonly deferred: boolean;
  // How many more times it may be sent to a new helper.
  retriesLeft: number;
  resolve(value: unknown): void;
  reject(error: NativeHelperError): void;
  settled: boolean;
  // When it times out (performance.now()), in the list of its time limit.
  deadline?: Deadlines<Request>;
  deadlineAt: number;
  signal?: AbortSignal;
  /** Set while it is sent to the running helper. */
  id?: number;
}

// The requests that wait on one AbortSignal, and the one listener the client
// added to it for all of them.
interface AbortWatch {
  readonly requests: Set<Request>;
  readonly listener: () => void;
}

interface RestartWaiter {
  resolve(restart: HelperRestart): void;
  reject(error: NativeHelperError): void;
}

const DEFAULT_TIMEOUT_MS = 30_000;
const DEFAULT_CLOSE_TIMEOUT_MS = 10_000;
// Requests are written together up to about this many characters.
const WRITE_BATCH = 64 * 1024;

function timeLimit(ms: number | undefined): number | undefined {
  return ms !== undefined && Number.isFinite(ms) && ms > 0 ? ms : undefined;
}

function retryCount(value: number | undefined): number {
  return value !== undefined && value > 0 ? Math.floor(Math.min(value, 1000)) : 0;
}

// The spawn failures that may pass with time (too many processes or open
// files, no memory, the executable being written); any other cannot heal.
const PASSING_SPAWN_ERRORS: ReadonlySet<unknown> = new Set(["EAGAIN", "EMFILE", "ENFILE", "ENOMEM", "ETXTBSY", "EINTR"]);

// The signals that ask a process to end, which `kill()` follows with SIGKILL
// when the helper does not act on them; others (SIGSTOP, SIGUSR1) are only sent.
const ENDING_SIGNALS: ReadonlySet<string> = new Set(["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"]);

function asksToEnd(signal: NodeJS.Signals | number): boolean {
  if (typeof signal === "string") return ENDING_SIGNALS.has(signal);
  const signals = osConstants.signals as Record<string, number | undefined>;
  return [...ENDING_SIGNALS].some((name) => signals[name] === signal);
}

// Runs a host's callback; what it throws reaches the host as an uncaught
// exception of its own on a later tick, so it cannot stop the client's work.
function callSafely(callback: () => void): void {
  try {
    callback();
  } catch (error) {
    process.nextTick(() => {
      throw error;
    });
  }
}

/**
 * One helper process and the requests sent to it. The constructor starts the helper (`NativeHelper.start` also
 * waits until it answers); `close()` ends it. Only wrong options throw, a TypeError from the constructor.
 *
 * Every request method returns a promise of the typed result, and never throws. It rejects with a
 * NativeHelperError whose `code` is the helper's error code or one of the client's ("timeout", "aborted", "exited",
 * "closed", "bad-argument"). Pushes arrive as the events "calendar.changed", "mic.changed" and "mic.active". The client never
 * emits "error" and never throws into the host: lines that are not JSON, and messages that match no request, are
 * ignored.
 */
export class NativeHelper extends EventEmitter<NativeHelperEvents> {
  private readonly options: NativeHelperOptions;
  private readonly defaultTimeoutMs: number | undefined;
  private readonly defaultRetry: number;
  private readonly maxInFlight: number;
  private readonly restartOptions: Required<RestartOptions> | undefined;

  private current: HelperState = "running";
  private child: HelperProcess | undefined;
  // Set while the helper being started replaces one that ended: how the "restart" event describes it.
  private starting: HelperRestart | undefined;
  private startedAt = 0;
  private lastExit: HelperExit = { code: null, signal: null, restarting: false };

  // Requests not yet sent, oldest first, from `queueHead` on (settled ones are skipped when reached).
  private queue: Request[] = [];
  private queueHead = 0;
  // Sent requests still waiting for their reply, by id, in the order sent.
  private readonly pending = new Map<number, Request>();
  // Ids are given in the order requests are written, so every request after
  // the highest answered id may still be unread by the helper: their number
  // is what the read-ahead bound limits. (The helper handles requests in
  // order and answers each while handling it, except the prompts
  // ("calendar.request", "reminders.request") and "reminders.items" (its
  // reply waits for the store's fetch), whose replies come later; an answer
  // therefore proves every earlier request handled.) Ids at or below `firstIdOfChild` belong to an earlier
  // helper process.
  private lastSentId = 0;
  private highestAnsweredId = 0;
  private firstIdOfChild = 0;
  // The ids of deferred requests (PROMPTING_REQUESTS) sent after
  // `highestAnsweredId`, from `deferredHead` on. The helper takes such a
  // request off its read-ahead as soon as it reads it, so they do not count
  // against `maxInFlight`: a prompt that waits for a person holds no place.
  private deferredIds: number[] = [];
  private deferredHead = 0;
  // The input pipe is full: wait for "drain".
  private blocked = false;
  private pumpScheduled = false;

  private readonly aborts = new Map<AbortSignal, AbortWatch>();
  // The requests with a time limit, by the limit in milliseconds.
  private readonly deadlines = new Map<number, Deadlines<Request>>();

  // The microphone watcher, and the input watcher, as last switched by a request sent to the helper.
  private micWatchOn = false;
  private micActiveOn = false;

  private restartsInARow = 0;
  private restartTimer: NodeJS.Timeout | undefined;
  // `restart()` was called while a helper ran: start the next one at once when it has ended.
  private restartAsked = false;
  private restartWaiters: RestartWaiter[] = [];
  private closeTimer: NodeJS.Timeout | undefined;
  // The watchdog (the `watchdogMs` option): its limit, and the timer of its next "hello" or of the one unanswered.
  private readonly watchdogMs: number | undefined;
  private watchdogTimer: NodeJS.Timeout | undefined;
  // unref(): the helper keeps this process running only while requests wait.
  private refd = true;
  // Whether the handles of the running helper (and the restart timer) keep this process running.
  private held = true;
  private closing: Promise<HelperExit> | undefined;
  private resolveClose: ((exit: HelperExit) => void) | undefined;

  private readonly feeds = new PushFeeds<NativeHelperEvents>(this as unknown as PlainEmitter);

  /**
   * Starts the helper. Throws a TypeError for options that are wrong (a mistake in the host's code); never for a
   * helper that cannot be started, which is reported as an "exit" with an `error`, on a later tick.
   */
  constructor(options: NativeHelperOptions) {
    super();
    this.options = checkClientOptions(options);
    this.defaultTimeoutMs = timeLimit(options.timeoutMs ?? DEFAULT_TIMEOUT_MS);
    this.defaultRetry = retryCount(options.retry);
    this.watchdogMs = timeLimit(options.watchdogMs);
    const max = options.maxInFlight ?? HELPER_READ_AHEAD;
    this.maxInFlight = Number.isFinite(max) ? Math.min(HELPER_READ_AHEAD, Math.max(1, Math.floor(max))) : HELPER_READ_AHEAD;
    const restart = options.restart === true ? {} : options.restart || undefined;
    if (restart) {
      const initialDelayMs = Math.max(MIN_RESTART_DELAY_MS, restart.initialDelayMs ?? 250);
      this.restartOptions = {
        initialDelayMs,
        maxDelayMs: Math.max(initialDelayMs, restart.maxDelayMs ?? 10_000),
        maxAttempts: restart.maxAttempts ?? Infinity,
        resetAfterMs: restart.resetAfterMs ?? 60_000,
      };
    }
    this.start();
  }

  /**
   * Starts a helper and resolves with its client once the helper has answered a "hello": it runs, and reads and
   * answers requests. Rejects, with the client closed, as that "hello" would: "exited" (with `spawnError`,
   * `exitCode`, `stderr`) when the helper could not be started or ended first, "timeout"; and with a TypeError for
   * wrong options.
   */
  static async start(options: NativeHelperOptions): Promise<NativeHelper> {
    const helper = new NativeHelper(options);
    try {
      await helper.hello();
    } catch (error) {
      await helper.close();
      throw error;
    }
    return helper;
  }

  /**
   * Lets this process end while the client is idle, as `unref()` of a timer or a socket does: the helper and its
   * pipes keep Node running only while a request is unanswered or waiting to be sent. A command-line host can then
   * end without `close()`; the helper sees its input end and exits by itself. Returns the client.
   */
  unref(): this {
    this.refd = false;
    this.holdWhileBusy();
    return this;
  }

  /** Undoes `unref()`: the running helper keeps this process running, as it does by default. Returns the client. */
  ref(): this {
    this.refd = true;
    this.holdWhileBusy();
    return this;
  }

  // Refs or unrefs the running helper's handles and the restart timer: held
  // while the client is ref'd, or while a request has not settled.
  private holdWhileBusy(): void {
    const hold = this.refd || this.pending.size > 0 || this.queueHead < this.queue.length;
    if (hold === this.held) return;
    this.held = hold;
    this.child?.hold(hold);
    if (hold) this.restartTimer?.ref();
    else this.restartTimer?.unref();
  }

  /** The process id of the running helper; undefined while none runs. */
  get pid(): number | undefined {
    return this.child?.pid;
  }

  /** Where the client stands (HelperState). */
  get state(): HelperState {
    return this.current;
  }

  // --- Requests ---------------------------------------------------------------------------------------------

  /** "hello": the protocol version and whether the microphone watcher works here. */
  hello(options?: RequestOptions): Promise<HelloResult> {
    return this.call("hello", () => ({}), options);
  }

  /** "calendar.status": the calendar permission, read afresh; never prompts. */
  calendarStatus(options?: RequestOptions): Promise<CalendarStatus> {
    return this.call("calendar.status", () => ({}), options);
  }

  /**
   * "calendar.request": asks the user for full access to the calendars and resolves with the permission after
   * the decision (a refusal is "denied", not an error). It waits for a person, so it has no time limit unless
   * `options.timeoutMs` gives one, and takes none of the `maxInFlight` places while it waits.
   */
  calendarRequest(options?: RequestOptions): Promise<CalendarStatus> {
    return this.call("calendar.request", () => ({}), options, Infinity);
  }

  /** "calendar.list": every event calendar. Rejects with "no-access" without full access. */
  calendarList(options?: RequestOptions): Promise<CalendarInfo[]> {
    return this.call("calendar.list", () => ({}), options);
  }

  /**
   * "calendar.events": the occurrences of events that overlap the range, by start. Rejects with "no-access"
   * without full access, "bad-range" when `from` or `to` is not a date.
   */
  calendarEvents(query: CalendarEventsQuery, options?: RequestOptions): Promise<CalendarEvent[]> {
    return this.call("calendar.events", () => checkEventsQuery(query), options);
  }

  /**
   * "reminders.status": the reminders permission (its own, apart from the calendar's), read afresh; never prompts.
   */
  remindersStatus(options?: RequestOptions): Promise<CalendarStatus> {
    return this.call("reminders.status", () => ({}), options);
  }

  /**
   * "reminders.request": asks the user for full access to reminders and resolves with the permission after the
   * decision, as `calendarRequest` does: no time limit unless `options.timeoutMs` gives one.
   */
  remindersRequest(options?: RequestOptions): Promise<CalendarStatus> {
    return this.call("reminders.request", () => ({}), options, Infinity);
  }

  /** "reminders.lists": every list of reminders. Rejects with "no-access" without full access to reminders. */
  reminderLists(options?: RequestOptions): Promise<CalendarInfo[]> {
    return this.call("reminders.lists", () => ({}), options);
  }

  /**
   * "reminders.items": the reminders of the query (default: every open one), by due date (none last), then title.
   * Rejects with "no-access" without full access to reminders, "bad-range" when `from` or `to` is not a date,
   * "too-large" past 64 MiB of records.
   */
  reminderItems(query?: RemindersQuery, options?: RequestOptions): Promise<Reminder[]> {
    return this.call("reminders.items", () => checkRemindersQuery(query), options);
  }

  /**
   * "mic.watch": switches the microphone watcher on or off (`on` must be a boolean). Resolves true when the watcher
   * works on this system. Switched on, the current list arrives at once as a "mic.changed" event, then each change.
   */
  micWatch(on: boolean, options?: RequestOptions): Promise<boolean> {
    return this.call("mic.watch", () => ({ on: checkBoolean("on", on) }), options);
  }

  /**
   * "mic.active": switches the input watcher on or off (`on` must be a boolean). Resolves true when it works here
   * (every supported system). Switched on, whether the default input device runs somewhere (someone records) arrives
   * at once as a "mic.active" event, then each change.
   */
  micActive(on: boolean, options?: RequestOptions): Promise<boolean> {
    return this.call("mic.active", () => ({ on: checkBoolean("on", on) }), options);
  }

  /** "app.icon": the application's icon as a PNG in base64. Rejects with "no-icon". */
  appIcon(query: AppIconQuery, options?: RequestOptions): Promise<string> {
    return this.call("app.icon", () => checkAppIconQuery(query), options);
  }

  /**
   * "app.setIcon": sets the bundle's custom icon from an image file, or removes it when `image` is absent.
   * Resolves whether that was done; rejects with "bad-path" when `path` does not end with ".app".
   */
  appSetIcon(args: AppSetIconArgs, options?: RequestOptions): Promise<boolean> {
    return this.call("app.setIcon", () => checkAppSetIconArgs(args), options);
  }

  /** "app.windowTitles": the titles of the windows of the running applications with these bundle identifiers. */
  appWindowTitles(bundleIds: readonly string[], options?: RequestOptions): Promise<string[]> {
    return this.call("app.windowTitles", () => ({ bundleIds: checkStringList("bundleIds", bundleIds) }), options);
  }

  /**
   * "app.windows": every window of the running applications with these bundle identifiers ("" for those without
   * one), or of every running application when `bundleIds` is absent, each with its owner, title, bounds and
   * flags; [] without the Accessibility permission.
   */
  appWindows(bundleIds?: readonly string[], options?: RequestOptions): Promise<AppWindow[]> {
    return this.call("app.windows", () => (bundleIds === undefined ? {} : { bundleIds: checkStringList("bundleIds", bundleIds) }), options);
  }

  /**
   * Any request by its type's name, typed by NativeHelperRequests: `args` become the request's members beside
   * "id" and "type". Resolves with the reply's result as it came.
   */
  request<T extends RequestType>(
    type: T,
    args?: NativeHelperRequests[T]["args"],
    options?: RequestOptions,
  ): Promise<NativeHelperRequests[T]["result"]> {
    return this.requestAny(type, args as Record<string, unknown> | undefined, options) as Promise<NativeHelperRequests[T]["result"]>;
  }

  /**
   * Any request, by a type this client may not know (a newer helper's): untyped. The arguments must be a plain
   * object; they are sent as they are.
   */
  requestAny(type: string, args?: Record<string, unknown>, options?: RequestOptions): Promise<unknown> {
    return this.call(type, () => checkRequestArgs(type, args), options, PROMPTING_REQUESTS.has(type) ? Infinity : undefined);
  }

  // --- Recovery and ending ------------------------------------------------------------------------------------

  /**
   * Sends `signal` (default SIGTERM) to the running helper, as a watchdog does to one that stopped answering. A
   * signal that asks it to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT) is followed by SIGKILL after SIGKILL_DELAY_MS when
   * the helper still runs then (a stopped helper never acts on SIGTERM); any other is only sent. Its end is handled
   * as any other: unanswered requests reject with "exited" (or are retried), and with `restart` a new helper
   * follows. Returns whether a helper was there to signal.
   */
  kill(signal: NodeJS.Signals | number = "SIGTERM"): boolean {
    const child = this.child;
    if (child === undefined || !child.running) return false;
    return asksToEnd(signal) ? child.terminate(signal, SIGKILL_DELAY_MS) : child.kill(signal);
  }

  /**
   * Starts a new helper now: a running one is killed (SIGKILL) first; a helper that ended without `restart` (state
   * "exited") is started again, with the listeners, options and microphone watcher as they were. Unanswered
   * requests reject with "exited", or are sent again per `retry`. Resolves once the new helper runs; rejects with
   * "exited" when it could not be started, "closed" after `close()`.
   */
  restart(): Promise<HelperRestart> {
    return new Promise<HelperRestart>((resolve, reject) => {
      if (this.current === "closing" || this.current === "closed") {
        reject(new NativeHelperError("closed", "restart", 'native-helper "restart": the client is closed'));
        return;
      }
      this.restartWaiters.push({ resolve, reject });
      if (this.child) {
        this.restartAsked = true;
        this.child.kill("SIGKILL");
        return;
      }
      clearTimeout(this.restartTimer);
      this.restartsInARow = 0;
      this.respawn(0, 0);
    });
  }

  /**
   * Ends the helper's input and waits for it to exit. Requests still waiting in the client (past `maxInFlight`, or
   * while the input pipe is full) are rejected with "closed" at once;
   * requests the helper has not answered by the time it exits are rejected with "closed" then. A helper still
   * running after `timeoutMs` (default 10000; 0 or Infinity: no limit) is sent SIGTERM, and SIGKILL after
   * SIGKILL_DELAY_MS if it runs still. Later requests reject with "closed", `pushes()` iterators end, and "close" is
   * emitted. Calling it again gives the same promise.
   */
  close(options?: { timeoutMs?: number }): Promise<HelperExit> {
    if (this.closing) return this.closing;
    // Requests made just before are sent, as far as the helper can take them.
    this.pump();
    this.current = "closing";
    clearTimeout(this.restartTimer);
    this.stopWatchdog();
    this.rejectQueued("closed", "the client was closed before it was sent");
    this.closing = new Promise<HelperExit>((resolve) => {
      this.resolveClose = resolve;
    });
    const child = this.child;
    if (!child) {
      this.finishClose({ ...this.lastExit, restarting: false }, false);
    } else {
      child.endInput();
      const limit = timeLimit(options?.timeoutMs ?? DEFAULT_CLOSE_TIMEOUT_MS);
      if (limit !== undefined) {
        const reason = `it did not exit within ${limit} ms of the end of its input`;
        this.closeTimer = setTimeout(() => child.terminate("SIGTERM", SIGKILL_DELAY_MS, reason), limit);
      }
    }
    return this.closing;
  }

  /**
   * The pushes of one kind as an async iterator of their arguments (`[processes]` for "mic.changed", `[]` for
   * "calendar.changed"), from now on. It ends when the client closes, `signal` aborts or the loop is left. One that
   * is not read keeps the newest 1024.
   */
  pushes<E extends PushEvent>(event: E, options?: { signal?: AbortSignal }): AsyncIterableIterator<NativeHelperEvents[E]> {
    return this.feeds.iterator(event, this.current === "closed", options?.signal);
  }

  // Emits in the order the messages came; a listener that throws cannot stop
  // the handling of the messages after it.
  private emitSafely<E extends keyof NativeHelperEvents>(event: E, ...args: NativeHelperEvents[E]): void {
    callSafely(() => (this.emit as (event: string, ...args: unknown[]) => boolean)(event, ...args));
  }

  // --- The process --------------------------------------------------------------------------------------------

  // Starts a helper process; `restart` describes it when it replaces one
  // that ended. A helper that cannot be started ends on a later tick.
  private start(restart?: HelperRestart): void {
    this.blocked = false;
    this.firstIdOfChild = this.lastSentId;
    this.highestAnsweredId = this.lastSentId;
    this.deferredIds = [];
    this.deferredHead = 0;
    this.startedAt = performance.now();
    this.starting = restart;
    const stderr = this.options.stderr;
    const child: HelperProcess = new HelperProcess(this.options, {
      line: (line) => this.receive(line),
      stderr: (text) => {
        if (typeof stderr === "function") callSafely(() => stderr(text));
        else this.emitSafely("stderr", text);
      },
      spawned: () => {
        if (child === this.child) this.spawned();
      },
      ended: (end) => {
        if (child === this.child) this.ended(end);
      },
    });
    this.child = child;
    // A new process's handles keep this one running until told otherwise.
    this.held = true;
    this.holdWhileBusy();
  }

  // The helper runs; when it replaces one that ended, the host is told.
  private spawned(): void {
    this.watchHelper();
    const restart = this.starting;
    this.starting = undefined;
    if (!restart) return;
    const waiters = this.restartWaiters;
    this.restartWaiters = [];
    for (const waiter of waiters) waiter.resolve(restart);
    this.emitSafely("restart", restart);
  }

  // The helper process ended (or could not be started).
  private ended(end: ProcessEnd): void {
    this.stopWatchdog();
    const spawned = this.child?.spawned === true;
    this.child = undefined;
    this.starting = undefined;
    const lived = performance.now() - this.startedAt;
    const error = end.error;
    const exit: HelperExit = { ...end, restarting: false };
    const closing = this.current === "closing";
    const asked = this.restartAsked && !closing;
    this.restartAsked = false;
    // The restart that `restart()` waits for failed: this helper never ran.
    if (!spawned && !asked) this.failRestartWaiters(closing ? "closed" : "exited", exit);

    const restart = this.restartOptions;
    if (!closing && !asked && restart && lived >= restart.resetAfterMs) this.restartsInARow = 0;
    // A helper that could not be started for a reason that does not pass
    // with time is not started again by itself: only `restart()` tries again.
    const healable = !error || PASSING_SPAWN_ERRORS.has((error as NodeJS.ErrnoException).code);
    const followed = !closing && (asked || (restart !== undefined && healable && this.restartsInARow < restart.maxAttempts));
    const why = `the helper ${exitText(exit)} before answering`;
    const retried: Request[] = [];
    for (const request of this.pending.values()) {
      if (followed && request.retriesLeft > 0 && !request.settled) {
        request.retriesLeft -= 1;
        request.id = undefined;
        retried.push(request);
      } else {
        this.fail(request, closing ? "closed" : "exited", why, { exit });
      }
    }
    this.pending.clear();
    if (retried.length > 0) {
      this.queue = [...retried, ...this.queue.slice(this.queueHead)];
      this.queueHead = 0;
    }

    if (closing) {
      clearTimeout(this.closeTimer);
      this.finishClose(exit, true);
      return;
    }
    if (asked) {
      this.restartsInARow = 0;
      this.current = "restarting";
      this.lastExit = { ...exit, restarting: true };
      this.emitSafely("exit", this.lastExit);
      if (this.current === "restarting") this.respawn(0, 0);
      return;
    }
    if (followed && restart) {
      const delayMs = Math.min(restart.maxDelayMs, restart.initialDelayMs * 2 ** this.restartsInARow);
      this.restartsInARow += 1;
      const attempt = this.restartsInARow;
      this.current = "restarting";
      this.lastExit = { ...exit, restarting: true };
      this.restartTimer = setTimeout(() => this.respawn(attempt, delayMs), delayMs);
      if (!this.held) this.restartTimer.unref();
      this.emitSafely("exit", this.lastExit);
      return;
    }
    this.current = "exited";
    this.lastExit = exit;
    this.rejectQueued("exited", `the helper ${exitText(exit)}`, exit);
    this.emitSafely("exit", this.lastExit);
  }

  private respawn(attempt: number, delayMs: number): void {
    if (this.current !== "restarting" && this.current !== "exited") return;
    this.current = "running";
    this.start({ attempt, delayMs });
    // The watcher was on: switch it on again before anything else, so the
    // host hears the current list at once.
    if (this.micWatchOn) this.queueFirst(this.internalRequest("mic.watch", { on: true }));
    if (this.micActiveOn) this.queueFirst(this.internalRequest("mic.active", { on: true }));
    this.pump();
  }

  private failRestartWaiters(code: "closed" | "exited", exit: HelperExit): void {
    const waiters = this.restartWaiters;
    this.restartWaiters = [];
    for (const waiter of waiters) {
      waiter.reject(new NativeHelperError(code, "restart", `native-helper "restart": the helper ${exitText(exit)}`, { exit }));
    }
  }

  private finishClose(exit: HelperExit, emitExit: boolean): void {
    this.current = "closed";
    this.lastExit = exit;
    this.failRestartWaiters("closed", exit);
    if (emitExit) this.emitSafely("exit", exit);
    this.emitSafely("close", exit);
    this.resolveClose?.(exit);
  }

  // --- The watchdog -----------------------------------------------------------------------------------------

  // Sends the running helper a "hello" `watchdogMs` from now, when the option
  // is set; called when it starts and when it answers.
  private watchHelper(): void {
    const limit = this.watchdogMs;
    const child = this.child;
    if (limit === undefined || child === undefined) return;
    clearTimeout(this.watchdogTimer);
    this.watchdogTimer = setTimeout(() => this.pingHelper(child, limit), limit);
    this.watchdogTimer.unref();
  }

  // The "hello" goes before every request waiting to be sent, and is owed
  // within `limit` from now: a helper that does not take it, or does not
  // answer, is as hung as one that reads and never answers.
  private pingHelper(child: HelperProcess, limit: number): void {
    if (child !== this.child || this.current !== "running") return;
    const hello: Request = {
      type: "hello",
      body: requestBody("hello", {}),
      deferred: false,
      deadlineAt: 0,
      retriesLeft: 0,
      resolve: () => {
        if (child === this.child) this.watchHelper();
      },
      reject: () => {},
      settled: false,
    };
    this.queueFirst(hello);
    this.watchdogTimer = setTimeout(() => {
      if (child === this.child && !hello.settled) child.terminate("SIGTERM", SIGKILL_DELAY_MS, `it did not answer "hello" within ${limit} ms`);
    }, limit);
    this.watchdogTimer.unref();
    this.schedulePump();
  }

  private stopWatchdog(): void {
    clearTimeout(this.watchdogTimer);
    this.watchdogTimer = undefined;
  }

  // --- Sending ------------------------------------------------------------------------------------------------

  // Checks the arguments and the options, then sends. Whatever is wrong with
  // them rejects the promise with "bad-argument"; nothing is thrown.
  private call<R>(type: string, args: () => Record<string, unknown>, options: RequestOptions | undefined, defaultTimeoutMs?: number): Promise<R> {
    let checked: { body: string; args: Record<string, unknown>; options: RequestOptions };
    try {
      const checkedArgs = args();
      const body = requestBody(type, checkedArgs);
      checked = { body, args: checkedArgs, options: checkOptions(options) };
    } catch (error) {
      const why = error instanceof Error ? error.message : String(error);
      return Promise.reject(new NativeHelperError("bad-argument", String(type), `native-helper "${String(type)}": ${why}`, { cause: error }));
    }
    return this.send(type, checked.body, checked.args, checked.options, defaultTimeoutMs) as Promise<R>;
  }

  private send(
    type: string,
    body: string,
    args: Record<string, unknown>,
    options: RequestOptions,
    defaultTimeoutMs: number | undefined,
  ): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const request: Request = {
        type,
        body,
        deferred: PROMPTING_REQUESTS.has(type),
        deadlineAt: 0,
        retriesLeft: READ_ONLY_REQUESTS.has(type) ? (options.retry !== undefined ? retryCount(options.retry) : this.defaultRetry) : 0,
        resolve,
        reject,
        settled: false,
      };
      if (type === "mic.watch") Object.assign(request, { watchOn: args.on === true });
      if (type === "mic.active") Object.assign(request, { activeOn: args.on === true });
      if (this.current === "closing" || this.current === "closed") {
        this.fail(request, "closed", "the client is closed");
        return;
      }
      if (this.current === "exited") {
        this.fail(request, "exited", `the helper ${exitText(this.lastExit)}`, { exit: this.lastExit });
        return;
      }
      const signal = options.signal;
      if (signal) {
        if (signal.aborted) {
          this.fail(request, "aborted", "the request was aborted", { cause: signal.reason });
          return;
        }
        this.watchAbort(request, signal);
      }
      const limit = options.timeoutMs !== undefined ? timeLimit(options.timeoutMs) : timeLimit(defaultTimeoutMs ?? this.defaultTimeoutMs);
      if (limit !== undefined) {
        let deadlines = this.deadlines.get(limit);
        if (!deadlines) {
          deadlines = new Deadlines<Request>(
            limit,
            (late) => this.fail(late, "timeout", `no reply within ${limit} ms`),
            () => this.deadlines.delete(limit),
          );
          this.deadlines.set(limit, deadlines);
        }
        deadlines.add(request);
      }
      this.queue.push(request);
      if (!this.held) this.holdWhileBusy();
      this.schedulePump();
    });
  }

  // One listener per signal, however many requests share it, so a host that
  // passes one signal to thousands of requests adds no listener per request.
  private watchAbort(request: Request, signal: AbortSignal): void {
    request.signal = signal;
    let watch = this.aborts.get(signal);
    if (!watch) {
      const requests = new Set<Request>();
      const listener = (): void => {
        this.aborts.delete(signal);
        for (const waiting of requests) this.fail(waiting, "aborted", "the request was aborted", { cause: signal.reason });
      };
      watch = { requests, listener };
      this.aborts.set(signal, watch);
      signal.addEventListener("abort", listener, { once: true });
    }
    watch.requests.add(request);
  }

  private unwatchAbort(request: Request): void {
    const signal = request.signal;
    if (!signal) return;
    const watch = this.aborts.get(signal);
    if (!watch) return;
    watch.requests.delete(request);
    if (watch.requests.size === 0) {
      this.aborts.delete(signal);
      signal.removeEventListener("abort", watch.listener);
    }
  }

  // A request of the client's own, whose outcome nobody waits for.
  private internalRequest(type: string, args: Record<string, unknown>): Request {
    const body = requestBody(type, args);
    const request: Request = { type, body, deferred: false, deadlineAt: 0, retriesLeft: 0, resolve: () => {}, reject: () => {}, settled: false };
    if (type === "mic.watch") Object.assign(request, { watchOn: args.on === true });
    if (type === "mic.active") Object.assign(request, { activeOn: args.on === true });
    return request;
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

  // How many sent requests the helper may not have read yet, less the deferred ones.
  private unread(): number {
    while (this.deferredHead < this.deferredIds.length && (this.deferredIds[this.deferredHead] as number) <= this.highestAnsweredId) {
      this.deferredHead += 1;
    }
    if (this.deferredHead === this.deferredIds.length) {
      this.deferredIds = [];
      this.deferredHead = 0;
    }
    return this.lastSentId - this.highestAnsweredId - (this.deferredIds.length - this.deferredHead);
  }

  // Sends queued requests while the helper runs, its input pipe takes more
  // and fewer than `maxInFlight` requests may be unread by it.
  private pump(): void {
    const child = this.child;
    if (this.current !== "running" || !child?.writable) return;
    const trace = this.options.trace;
    let batch = "";
    const onDrain = (): void => {
      if (child !== this.child) return;
      this.blocked = false;
      this.pump();
    };
    const write = (): void => {
      if (!child.write(batch, onDrain)) this.blocked = true;
      batch = "";
    };
    let unread = this.unread();
    while (!this.blocked && this.queueHead < this.queue.length && unread < this.maxInFlight) {
      const request = this.queue[this.queueHead++] as Request;
      if (request.settled) continue;
      const id = ++this.lastSentId;
      request.id = id;
      this.pending.set(id, request);
      if (request.deferred) this.deferredIds.push(id);
      else unread += 1;
      if (request.watchOn !== undefined) this.micWatchOn = request.watchOn;
      if (request.activeOn !== undefined) this.micActiveOn = request.activeOn;
      const line = `{"id":${id},${request.body.slice(1)}`;
      if (trace) callSafely(() => trace("sent", line));
      batch += line + "\n";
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

  private rejectQueued(code: "closed" | "exited", why: string, exit?: HelperExit): void {
    const queued = this.queue.slice(this.queueHead);
    this.queue = [];
    this.queueHead = 0;
    for (const request of queued) this.fail(request, code, why, exit ? { exit } : undefined);
  }

  // --- Receiving ----------------------------------------------------------------------------------------------

  private receive(line: string): void {
    const trace = this.options.trace;
    if (trace) callSafely(() => trace("received", line));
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
      else this.fail(request, message.error as ErrorCode, `the helper answered "${message.error as string}"`);
    }
    this.schedulePump();
  }

  private push(message: Record<string, unknown>): void {
    if (message.push === "calendar.changed") {
      this.emitSafely("calendar.changed");
    } else if (message.push === "mic.changed" && Array.isArray(message.processes)) {
      this.emitSafely("mic.changed", message.processes as MicProcess[]);
    } else if (message.push === "mic.active" && typeof message.active === "boolean") {
      this.emitSafely("mic.active", message.active);
    }
  }

  // Lets go of a request's timer, its abort listener and its place among the
  // pending; false when it had settled already.
  private release(request: Request): boolean {
    if (request.settled) return false;
    request.settled = true;
    request.deadline?.trim();
    this.unwatchAbort(request);
    if (request.id !== undefined) this.pending.delete(request.id);
    if (!this.refd) this.holdWhileBusy();
    return true;
  }

  private settle(request: Request, result: unknown): void {
    if (this.release(request)) request.resolve(result);
  }

  private fail(request: Request, code: ErrorCode, why: string, extra?: { cause?: unknown; exit?: HelperExit }): void {
    if (!this.release(request)) return;
    request.reject(new NativeHelperError(code, request.type, `native-helper "${request.type}": ${why}`, extra));
  }
}

// Where the runtime has Symbol.asyncDispose (Node 18.18, 20.4 and later):
// `await using` closes the client.
const asyncDispose = (Symbol as { asyncDispose?: symbol }).asyncDispose;
if (typeof asyncDispose === "symbol") {
  Object.defineProperty(NativeHelper.prototype, asyncDispose, {
    value: async function dispose(this: NativeHelper): Promise<void> {
      await this.close();
    },
    writable: true,
    configurable: true,
  });
}
