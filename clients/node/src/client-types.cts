// What a host names of the client beside the class: its options, how a
// helper ended or was restarted, the events, the states, the constants.
import type { MicProcess } from "./protocol.cjs";

/** The most requests the helper reads ahead before it has answered them. */
export const HELPER_READ_AHEAD = 1024;

/** The shortest wait before a restart, in milliseconds, whatever the options say. */
export const MIN_RESTART_DELAY_MS = 100;

/** How many characters of the helper's standard error an exit keeps, when the client reads it. */
export const STDERR_TAIL_CHARS = 4096;

/**
 * The longest line the client reads from the helper, in bytes: 68 MiB. The largest reply of the protocol is a
 * "calendar.events" result of at most 64 MiB of records; a helper that writes a longer line is broken, and is ended.
 */
export const MAX_LINE_BYTES = 68 * 1024 * 1024;

/**
 * How long a helper sent SIGTERM (by `kill()`, by `close()` past its time limit, or by the watchdog) has to end
 * before the client sends SIGKILL, in milliseconds. The helper ends at once on SIGTERM; one that is stopped (a
 * debugger, SIGSTOP) never acts on it until it runs again, and SIGKILL ends it wherever it stands.
 */
export const SIGKILL_DELAY_MS = 1000;

/** How the helper is started and looked after. */
export interface NativeHelperOptions {
  /** The path of the native-helper executable. */
  path: string;
  /** The helper's environment; default: this process's. */
  env?: NodeJS.ProcessEnv;
  /**
   * The time limit of every request but "calendar.request" and "reminders.request", in milliseconds; default 30000. 0 or Infinity: none.
   * A request can set its own.
   */
  timeoutMs?: number;
  /** Start a new helper when one ends without `close()`: false (the default), true, or the backoff to use. */
  restart?: boolean | RestartOptions;
  /**
   * The watchdog, off by default (0 or Infinity: off). While a helper runs, the client sends it a "hello" this many
   * milliseconds after it started and after each answer; a "hello" not answered within this many milliseconds
   * ends the helper (SIGTERM, then SIGKILL after SIGKILL_DELAY_MS), as a hung one. Its end is handled as any
   * other: with `restart` a new helper follows by the backoff, and `maxAttempts` bounds a helper that hangs each
   * time. The helper answers requests in order, so choose it above the longest request the host makes.
   */
  watchdogMs?: number;
  /**
   * How many times a request that reads and changes nothing (READ_ONLY_REQUESTS) is sent again to the next helper
   * when one ends before answering it; default 0. Only while a new helper follows (`restart`, or `restart()`).
   * A request can set its own.
   */
  retry?: number;
  /** At most this many requests are sent and unanswered at once (1 to 1024, the default); the rest wait here. */
  maxInFlight?: number;
  /**
   * The helper's standard error: "ignore" (the default), "inherit" (this process's), "pipe" (read by the client:
   * "stderr" events, and the last 4096 characters in each `HelperExit`), or a function called with each piece of
   * text read (and the same tail kept). The helper writes nothing there; a crash or the loader may.
   */
  stderr?: "ignore" | "inherit" | "pipe" | ((text: string) => void);
  /** Called with every line sent to the helper ("sent") and read from it ("received"), without its LF. */
  trace?: (direction: "sent" | "received", line: string) => void;
}

/** The backoff between restarts. */
export interface RestartOptions {
  /**
   * The wait before the first restart, in milliseconds; default 250, at least 100. Each further restart in a row
   * waits twice the last.
   */
  initialDelayMs?: number;
  /** The longest wait, in milliseconds; default 10000, at least the first wait. */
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
  /** As the client's `retry`, for this request; ignored for a request type that changes something. */
  retry?: number;
}

/** How a helper process ended. */
export interface HelperExit {
  /** Its exit status, or null when a signal ended it or it never started. */
  code: number | null;
  /** The signal that ended it, or null. */
  signal: NodeJS.Signals | null;
  /** Why it could not be started, when it could not. */
  error?: Error;
  /**
   * Why the client ended it, when it did: it wrote a line longer than MAX_LINE_BYTES, did not answer the watchdog's
   * "hello" in time, did not exit within `close()`'s time limit, or did not end within SIGKILL_DELAY_MS of SIGTERM.
   */
  reason?: string;
  /** The last characters it wrote to standard error, when the `stderr` option has the client read them. */
  stderr?: string;
  /** Whether a new helper will be started (the `restart` option, or `restart()`). */
  restarting: boolean;
}

/** A new helper was started in place of one that ended. */
export interface HelperRestart {
  /** 1 for the first restart in a row, 2 for the next, ...; 0 for one that `restart()` asked for. */
  attempt: number;
  /** How long the client waited before starting it, in milliseconds. */
  delayMs: number;
}

/**
 * Where the client stands: "running" (a helper runs, or is being started), "restarting" (waiting to start the next
 * one), "exited" (the helper ended and none follows: requests reject with "exited" until `restart()`), "closing",
 * "closed".
 */
export type HelperState = "running" | "restarting" | "exited" | "closing" | "closed";

/** The events of a NativeHelper and their arguments. */
export interface NativeHelperEvents {
  /** The calendar database changed: read the calendars or events again. */
  "calendar.changed": [];
  /** While the microphone watcher is on: every process that records audio, sorted by pid. */
  "mic.changed": [processes: MicProcess[]];
  /** While the input watcher is on: whether the default input device runs somewhere (someone records). */
  "mic.active": [active: boolean];
  /** A helper process ended. Requests it had not answered have been rejected with "exited" (or "closed"), or retried. */
  exit: [exit: HelperExit];
  /**
   * A new helper runs in place of the one that ended. The microphone watcher and the input watcher are switched on
   * again if they were on; pushes may have been missed meanwhile, so read again what the host shows.
   */
  restart: [restart: HelperRestart];
  /** `close()` is done: the last helper has exited and every request has settled. Emitted once. */
  close: [exit: HelperExit];
  /** Text the helper wrote to standard error, with the `stderr` option "pipe". */
  stderr: [text: string];
}

/** The pushes, the events a `pushes()` iterator can follow. */
export type PushEvent = "calendar.changed" | "mic.changed" | "mic.active";
