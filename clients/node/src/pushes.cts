// Pushes as an async iterator that ends when the client closes, unlike
// Node's events.on(), which knows no end and, with @types/node 18, no types.

/** The emitter's methods the iterator uses, untyped. */
export interface PlainEmitter {
  on(event: string, listener: (...args: never[]) => void): unknown;
  once(event: string, listener: (...args: never[]) => void): unknown;
  off(event: string, listener: (...args: never[]) => void): unknown;
}

// An iterator that is not read keeps at most this many pushes, the newest.
const PUSH_BUFFER = 1024;

/**
 * The arguments of each `event` the emitter emits from now on, until it emits "close", `signal` aborts or the
 * loop is left. `ended`: it has closed already, so the iterator is done at once.
 */
export function pushIterator<Events extends { [K in keyof Events]: unknown[] }, E extends keyof Events & string>(
  emitter: PlainEmitter,
  event: E,
  ended: boolean,
  signal: AbortSignal | undefined,
): AsyncIterableIterator<Events[E]> {
  const buffered: Array<Events[E]> = [];
  let waiting: ((result: IteratorResult<Events[E]>) => void) | undefined;
  let done = ended;
  const onPush = (...args: never[]): void => {
    const value = args as unknown as Events[E];
    if (waiting) {
      const wake = waiting;
      waiting = undefined;
      wake({ value, done: false });
      return;
    }
    buffered.push(value);
    if (buffered.length > PUSH_BUFFER) buffered.shift();
  };
  const finish = (): void => {
    if (done) return;
    done = true;
    emitter.off(event, onPush);
    emitter.off("close", finish);
    signal?.removeEventListener("abort", finish);
    if (waiting) {
      const wake = waiting;
      waiting = undefined;
      wake({ value: undefined, done: true });
    }
  };
  if (!done) {
    emitter.on(event, onPush);
    emitter.once("close", finish);
    if (signal?.aborted) finish();
    else signal?.addEventListener("abort", finish, { once: true });
  }
  const iterator: AsyncIterableIterator<Events[E]> = {
    next: () => {
      const value = buffered.shift();
      if (value !== undefined) return Promise.resolve({ value, done: false });
      if (done) return Promise.resolve({ value: undefined, done: true });
      return new Promise((resolve) => (waiting = resolve));
    },
    return: () => {
      finish();
      buffered.length = 0;
      return Promise.resolve({ value: undefined, done: true });
    },
    [Symbol.asyncIterator]: () => iterator,
  };
  return iterator;
}
