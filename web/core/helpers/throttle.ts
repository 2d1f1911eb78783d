// Limits how often a fast-changing value (a streaming reply's text) is drawn: only the newest value
// is kept, and it is applied at most once per interval.

export interface LatestThrottle<T> {
  push(value: T): void;
  flush(): void;
  cancel(): void;
}

export function latestThrottle<T>(apply: (value: T) => void, intervalMs = 50): LatestThrottle<T> {
  let pending: { value: T } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastApply = -Infinity;

  const run = () => {
    timer = null;
    if (!pending) return;
    const { value } = pending;
    pending = null;
    lastApply = Date.now();
    apply(value);
  };

  return {
    push(value) {
      pending = { value };
      if (timer !== null) return;
      const wait = lastApply + intervalMs - Date.now();
      if (wait <= 0) run();
      else timer = setTimeout(run, wait);
    },
    flush() {
      if (timer !== null) clearTimeout(timer);
      run();
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
    },
  };
}
