// Time limits for many requests under few timers.
import { performance } from "node:perf_hooks";

/** What a request holds of its time limit. */
export interface Timed<T extends Timed<T>> {
  /** Set once it has resolved or rejected. */
  readonly settled: boolean;
  /** The list of its time limit, once added. */
  deadline?: Deadlines<T>;
  /** When it times out, by performance.now(). */
  deadlineAt: number;
}

// The requests that have one time limit, in the order they were made and so
// in the order of their deadlines, under one timer set for the first that has
// not settled. A timer per request cost more than the rest of the client's
// work on a request together.
export class Deadlines<T extends Timed<T>> {
  private entries: T[] = [];
  private head = 0;
  private timer: NodeJS.Timeout | undefined;
  private firing = false;

  constructor(
    private readonly limitMs: number,
    private readonly expire: (request: T) => void,
    private readonly onEmpty: () => void,
  ) {}

  add(request: T): void {
    request.deadline = this;
    request.deadlineAt = performance.now() + this.limitMs;
    this.entries.push(request);
    if (this.timer === undefined) this.arm();
  }

  // Lets go of the settled requests at the front (replies come mostly in the
  // order of the requests, so the list stays as short as what is in flight).
  trim(): void {
    if (this.firing) return;
    while (this.head < this.entries.length && (this.entries[this.head] as T).settled) this.head += 1;
    if (this.head === this.entries.length) {
      clearTimeout(this.timer);
      this.timer = undefined;
      this.entries = [];
      this.head = 0;
      this.onEmpty();
    } else if (this.head > 1024 && this.head * 2 > this.entries.length) {
      this.entries = this.entries.slice(this.head);
      this.head = 0;
    }
  }

  private arm(): void {
    const first = this.entries[this.head] as T;
    this.timer = setTimeout(() => this.fire(), Math.max(0, first.deadlineAt - performance.now()));
  }

  private fire(): void {
    this.timer = undefined;
    this.firing = true;
    const now = performance.now();
    while (this.head < this.entries.length) {
      const request = this.entries[this.head] as T;
      if (!request.settled && request.deadlineAt > now) break;
      this.head += 1;
      if (!request.settled) this.expire(request);
    }
    this.firing = false;
    this.trim();
    if (this.head < this.entries.length && this.timer === undefined) this.arm();
  }
}
