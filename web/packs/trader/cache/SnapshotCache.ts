// PNG thumbnails of chart reads, one per read and theme, rendered strictly one at a time so that at
// most one off-screen chart exists.

export const SNAPSHOT_LIMIT = 80;

export class SnapshotCache {
  private readonly urls = new Map<string, string>();
  private tail: Promise<unknown> = Promise.resolve();

  constructor(readonly limit = SNAPSHOT_LIMIT) {}

  static key(readId: string, theme: string): string {
    return `${readId}:${theme}`;
  }

  cached(key: string): string | undefined {
    return this.urls.get(key);
  }

  /** The cached URL, or `render` queued behind every earlier render; a failure fails only its own. */
  get(key: string, render: () => Promise<string>): Promise<string> {
    const known = this.urls.get(key);
    if (known !== undefined) return Promise.resolve(known);
    const run = this.tail.then(async () => {
      // An identical request queued earlier may have filled it meanwhile.
      const filled = this.urls.get(key);
      if (filled !== undefined) return filled;
      const url = await render();
      this.urls.set(key, url);
      while (this.urls.size > this.limit) this.urls.delete(this.urls.keys().next().value as string);
      return url;
    });
    this.tail = run.catch(() => {});
    return run;
  }

  get size(): number {
    return this.urls.size;
  }
}

/**
 * Resolves after `count` animation frames, or after `timeoutMs` for each frame that does not come:
 * a hidden window stops animation frames, and a render waiting on them would hold up every later
 * thumbnail for as long as the app sits in the tray.
 */
export function afterFrames(count: number, timeoutMs = 250): Promise<void> {
  const one = () =>
    new Promise<void>((resolve) => {
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(finish, timeoutMs);
      requestAnimationFrame(finish);
    });
  let chain = Promise.resolve();
  for (let i = 0; i < count; i++) chain = chain.then(one);
  return chain;
}
