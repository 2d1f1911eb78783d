// The window's downloads while they run, and a short word once each has landed or failed.

import { useEffect, useState } from 'react';
import { type DownloadNews, listenDownloads } from '../core/bridge';

export const DOWNLOAD_TEXT = {
  running: (name: string, percent: number) => `Downloading “${name}”… ${percent}%`,
  done: (name: string) => `“${name}” is in your Downloads folder.`,
  failed: (name: string) => `Couldn't download “${name}”.`,
};

// How long the last word of a finished download stays.
const DONE_MS = 5000;
const FAILED_MS = 8000;

export function DownloadsLine({ listen = listenDownloads }: { listen?: typeof listenDownloads }) {
  const [shown, setShown] = useState<DownloadNews[]>([]);
  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const stop = listen((news) => {
      setShown((list) => [...list.filter((d) => d.id !== news.id), news]);
      if (news.state !== 'done' && news.state !== 'failed') return;
      const t = setTimeout(
        () => {
          timers.delete(t);
          setShown((list) => list.filter((d) => d.id !== news.id || d.state !== news.state));
        },
        news.state === 'done' ? DONE_MS : FAILED_MS,
      );
      timers.add(t);
    });
    return () => {
      stop();
      for (const t of timers) clearTimeout(t);
    };
  }, [listen]);
  if (shown.length === 0) return null;
  return (
    <div className="downloads-line" role="status" data-testid="downloads-line">
      {shown.map((d) => (
        <p key={d.id} className={d.state === 'failed' ? 'notice-line error' : 'notice-line'}>
          {d.state === 'done' ? DOWNLOAD_TEXT.done(d.name) : d.state === 'failed' ? DOWNLOAD_TEXT.failed(d.name) : DOWNLOAD_TEXT.running(d.name, Math.round(d.progress * 100))}
        </p>
      ))}
    </div>
  );
}
