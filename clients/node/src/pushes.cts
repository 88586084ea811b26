// Pushes as async iterators that end when the client closes, unlike Node's
// events.on(), which knows no end and, with @types/node 18, no types. However
// many iterators follow an event, the emitter holds one listener for it and
// one for "close", so a host with many loops gets no MaxListeners warning.

/** The emitter's methods the iterators use, untyped. */
export interface PlainEmitter {
  on(event: string, listener: (...args: never[]) => void): unknown;
  off(event: string, listener: (...args: never[]) => void): unknown;
}

// An iterator that is not read keeps at most this many pushes, the newest.
const PUSH_BUFFER = 1024;

interface Follower<T> {
  readonly buffered: T[];
  // The next() calls waiting for a push, oldest first.
  readonly waiting: Array<(result: IteratorResult<T>) => void>;
  done: boolean;
}

/** The iterators of one emitter, by event. */
export class PushFeeds<Events extends { [K in keyof Events]: unknown[] }> {
  private readonly followers = new Map<string, Set<Follower<unknown>>>();
  private readonly listeners = new Map<string, (...args: never[]) => void>();
  private closed = false;
  private readonly onClose = (): void => this.closeAll();

  constructor(private readonly emitter: PlainEmitter) {}

  /**
   * The arguments of each `event` the emitter emits from now on, until it emits "close", `signal` aborts or the
   * loop is left. `ended`: the emitter has closed already, so the iterator is done at once.
   */
  iterator<E extends keyof Events & string>(event: E, ended: boolean, signal: AbortSignal | undefined): AsyncIterableIterator<Events[E]> {
    const follower: Follower<Events[E]> = { buffered: [], waiting: [], done: ended || this.closed };
    const finish = (): void => {
      if (follower.done) return;
      follower.done = true;
      signal?.removeEventListener("abort", finish);
      this.unfollow(event, follower as Follower<unknown>);
      for (const wake of follower.waiting.splice(0)) wake({ value: undefined, done: true });
    };
    if (!follower.done) {
      this.follow(event, follower as Follower<unknown>, finish);
      if (signal?.aborted) finish();
      else signal?.addEventListener("abort", finish, { once: true });
    }
    const iterator: AsyncIterableIterator<Events[E]> = {
      next: () => {
        if (follower.buffered.length > 0) return Promise.resolve({ value: follower.buffered.shift() as Events[E], done: false });
        if (follower.done) return Promise.resolve({ value: undefined, done: true });
        return new Promise((resolve) => follower.waiting.push(resolve));
      },
      return: () => {
        finish();
        follower.buffered.length = 0;
        return Promise.resolve({ value: undefined, done: true });
      },
      [Symbol.asyncIterator]: () => iterator,
    };
    return iterator;
  }

  private readonly finishers = new Map<Follower<unknown>, () => void>();

  private follow(event: string, follower: Follower<unknown>, finish: () => void): void {
    this.finishers.set(follower, finish);
    if (this.finishers.size === 1) this.emitter.on("close", this.onClose);
    let set = this.followers.get(event);
    if (!set) {
      const followers = new Set<Follower<unknown>>();
      set = followers;
      this.followers.set(event, followers);
      const listener = (...args: never[]): void => {
        for (const each of followers) deliver(each, args as unknown);
      };
      this.listeners.set(event, listener);
      this.emitter.on(event, listener);
    }
    set.add(follower);
  }

  private unfollow(event: string, follower: Follower<unknown>): void {
    this.finishers.delete(follower);
    if (this.finishers.size === 0) this.emitter.off("close", this.onClose);
    const set = this.followers.get(event);
    if (!set) return;
    set.delete(follower);
    if (set.size === 0) {
      this.followers.delete(event);
      const listener = this.listeners.get(event);
      this.listeners.delete(event);
      if (listener) this.emitter.off(event, listener);
    }
  }

  private closeAll(): void {
    this.closed = true;
    for (const finish of [...this.finishers.values()]) finish();
  }
}

function deliver<T>(follower: Follower<T>, value: T): void {
  const wake = follower.waiting.shift();
  if (wake) {
    wake({ value, done: false });
    return;
  }
  follower.buffered.push(value);
  if (follower.buffered.length > PUSH_BUFFER) follower.buffered.shift();
}
