// One helper process: started, its output cut into lines, its standard error
// read when asked, and its end reported once, however it ends: spawn()
// throwing or failing later, a line past the bound, an exit or a signal.
import { spawn, type ChildProcess } from "node:child_process";
import type { Readable, Writable } from "node:stream";

import { MAX_LINE_BYTES, STDERR_TAIL_CHARS, type HelperExit, type NativeHelperOptions } from "./client-types.cjs";
import { LineSplitter } from "./lines.cjs";

/** How a helper process ended, less what the client decides after. */
export type ProcessEnd = Omit<HelperExit, "restarting">;

/** What the process tells its owner. Each is called only while the process lives; `ended` once, last. */
export interface ProcessHandlers {
  /** A line of its output, without the LF. */
  line(line: string): void;
  /** Text of its standard error, when the options have the client read it. */
  stderr(text: string): void;
  /** It runs: the executable was started. */
  spawned(): void;
  /** It ended, or could not be started; its output has been read to the end. */
  ended(end: ProcessEnd): void;
}

type Child = ChildProcess & { stdin: Writable; stdout: Readable };
type Handle = { ref?(): unknown; unref?(): unknown } | null | undefined;

export class HelperProcess {
  private readonly child: Child | undefined;
  private started = false;
  private stderrTail = "";
  // Why the client ends it, when it does.
  private endReason: string | undefined;
  // It wrote a line past the bound, and was sent SIGKILL.
  private overflowed = false;
  // The SIGKILL that follows a SIGTERM it has not acted on.
  private killTimer: NodeJS.Timeout | undefined;

  /**
   * Starts the helper. What spawn throws (a path through a file, a name or an environment too long, ...) is
   * reported as `ended` with the error on a later tick, as spawn reports its other failures.
   */
  constructor(options: Pick<NativeHelperOptions, "path" | "env" | "stderr">, handlers: ProcessHandlers) {
    const stderr = options.stderr ?? "ignore";
    const readStderr = stderr === "pipe" || typeof stderr === "function";
    let child: Child;
    try {
      child = spawn(options.path, [], {
        stdio: ["pipe", "pipe", readStderr ? "pipe" : stderr],
        env: options.env ?? process.env,
        windowsHide: true,
      }) as Child;
    } catch (thrown) {
      const error = thrown instanceof Error ? thrown : new Error(String(thrown));
      this.child = undefined;
      setImmediate(() => handlers.ended({ code: null, signal: null, error }));
      return;
    }
    this.child = child;
    const lines = new LineSplitter(MAX_LINE_BYTES);
    child.stdout.on("data", (chunk: Buffer) => {
      if (lines.push(chunk, handlers.line) || this.overflowed) return;
      this.overflowed = true;
      this.endReason ??= `it wrote a line longer than ${MAX_LINE_BYTES} bytes`;
      child.kill("SIGKILL");
    });
    // A write to a helper that has ended fails with EPIPE; the end itself is
    // handled once, on "close".
    child.stdin.on("error", () => {});
    child.stdout.on("error", () => {});
    if (readStderr && child.stderr) {
      child.stderr.setEncoding("utf8");
      child.stderr.on("error", () => {});
      child.stderr.on("data", (text: string) => {
        this.stderrTail = (this.stderrTail + text).slice(-STDERR_TAIL_CHARS);
        handlers.stderr(text);
      });
    }
    let spawnError: Error | undefined;
    child.on("error", (error) => {
      if (child.pid === undefined) spawnError = error;
    });
    child.once("spawn", () => {
      this.started = true;
      handlers.spawned();
    });
    // "close" comes after the output has been read to its end, so replies
    // written just before the exit are not lost.
    child.once("exit", () => clearTimeout(this.killTimer));
    child.on("close", (code, signal) => {
      clearTimeout(this.killTimer);
      const reason = spawnError ? undefined : this.endReason;
      handlers.ended({
        code: spawnError ? null : code,
        signal,
        ...(spawnError ? { error: spawnError } : {}),
        ...(reason ? { reason } : {}),
        ...(this.stderrTail ? { stderr: this.stderrTail } : {}),
      });
    });
  }

  /** Its process id; undefined when it could not be started. */
  get pid(): number | undefined {
    return this.child?.pid;
  }

  /** Whether it was started (the "spawn" event came). */
  get spawned(): boolean {
    return this.started;
  }

  /** Whether its input takes writes: false when spawn threw. */
  get writable(): boolean {
    return this.child !== undefined;
  }

  /** Whether it runs and no signal has ended it yet. */
  get running(): boolean {
    const child = this.child;
    return child !== undefined && child.exitCode === null && child.signalCode === null;
  }

  /** Writes to its input; false when the pipe is full: `onDrain` is called when it takes more. */
  write(text: string, onDrain: () => void): boolean {
    const stdin = this.child?.stdin;
    if (!stdin || stdin.write(text)) return true;
    stdin.once("drain", onDrain);
    return false;
  }

  /** Ends its input: the helper answers what it has read, then exits. */
  endInput(): void {
    this.child?.stdin.end();
  }

  /** Sends it a signal; whether that was done. */
  kill(signal: NodeJS.Signals | number): boolean {
    return this.child?.kill(signal) ?? false;
  }

  /**
   * Ends it: sends `signal` (one that asks a process to end, SIGTERM say) now and SIGKILL `killDelayMs` later if
   * it still runs then, as a stopped process never acts on the first (SIGKILL ends it wherever it stands). The
   * first `reason` given, or else the SIGKILL's, becomes its exit's. Whether it was running to be signalled.
   */
  terminate(signal: NodeJS.Signals | number, killDelayMs: number, reason?: string): boolean {
    const child = this.child;
    if (!child || !this.running) return false;
    if (reason !== undefined) this.endReason ??= reason;
    const sent = child.kill(signal);
    if (this.killTimer === undefined) {
      this.killTimer = setTimeout(() => {
        if (!this.running) return;
        this.endReason ??= `it did not end within ${killDelayMs} ms of ${typeof signal === "number" ? `signal ${signal}` : signal}`;
        child.kill("SIGKILL");
      }, killDelayMs);
    }
    return sent;
  }

  /** Whether the process and its pipes keep this one running. */
  hold(held: boolean): void {
    const child = this.child;
    for (const handle of [child, child?.stdin, child?.stdout, child?.stderr] as Handle[]) {
      if (held) handle?.ref?.();
      else handle?.unref?.();
    }
  }
}
