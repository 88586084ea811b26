// The one error class of the client: a request's rejection, whatever its cause.
import type { HelperExit } from "./client-types.cjs";
import type { ErrorCode } from "./protocol.cjs";

/** The error a request rejects with: the helper's error reply, or one of the client's own codes. */
export class NativeHelperError extends Error {
  /** The helper's error code, or the client's: "timeout", "aborted", "exited", "closed", "bad-argument". */
  readonly code: ErrorCode;
  /** The request's type, "calendar.list" for instance. */
  readonly requestType: string;
  /** With "exited" and "closed" after the helper ended: its exit status, or null (a signal, or never started). */
  readonly exitCode?: number | null;
  /** With "exited" and "closed" after the helper ended: the signal that ended it, or null. */
  readonly signal?: NodeJS.Signals | null;
  /** With "exited": why the helper could not be started, when it could not. */
  readonly spawnError?: Error;
  /** With "exited" and "closed" after the helper ended: the end of its standard error, as `HelperExit.stderr`. */
  readonly stderr?: string;

  constructor(
    code: ErrorCode,
    requestType: string,
    message: string,
    options?: { cause?: unknown; exit?: Pick<HelperExit, "code" | "signal" | "error" | "stderr"> },
  ) {
    super(message, options?.cause === undefined ? undefined : { cause: options.cause });
    // Code written for aborts (fetch's, timers/promises') recognises them by this name.
    this.name = code === "aborted" ? "AbortError" : "NativeHelperError";
    this.code = code;
    this.requestType = requestType;
    const exit = options?.exit;
    if (exit) {
      this.exitCode = exit.code;
      this.signal = exit.signal;
      if (exit.error) this.spawnError = exit.error;
      if (exit.stderr !== undefined) this.stderr = exit.stderr;
    }
  }
}

/** How a helper ended, in words, for the messages of errors. */
export function exitText(exit: { code: number | null; signal: NodeJS.Signals | null; error?: Error; reason?: string }): string {
  if (exit.error) return `could not be started (${exit.error.message})`;
  if (exit.reason) return `was ended by the client (${exit.reason})`;
  if (exit.signal) return `was ended by ${exit.signal}`;
  return `exited with status ${String(exit.code)}`;
}
