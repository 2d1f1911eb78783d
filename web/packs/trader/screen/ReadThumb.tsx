// A chart read's picture on its card, drawn only once the card comes near the screen.

import { useEffect, useRef, useState } from 'react';
import { cachedReadSnapshot, renderReadSnapshot } from '../cache/snapshot';
import type { FeedRead } from './feed';

export function ReadThumb({ read }: { read: FeedRead }) {
  const box = useRef<HTMLDivElement | null>(null);
  const [url, setUrl] = useState<string | null>(() => cachedReadSnapshot(read.id) ?? null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const el = box.current;
    if (url || !el || read.detected_at === undefined || !read.timeframe) return;
    let live = true;
    const draw = () =>
      renderReadSnapshot({ id: read.id, symbol: read.symbol, market: read.market, timeframe: read.timeframe!, detected_at: read.detected_at!, drawings: read.drawings }).then(
        (u) => live && setUrl(u),
        () => live && setFailed(true),
      );
    if (typeof IntersectionObserver === 'undefined') {
      void draw();
      return () => {
        live = false;
      };
    }
    const watch = new IntersectionObserver(
      (seen) => {
        if (!seen.some((e) => e.isIntersecting)) return;
        watch.disconnect();
        void draw();
      },
      { rootMargin: '200px' },
    );
    watch.observe(el);
    return () => {
      live = false;
      watch.disconnect();
    };
  }, [read, url]);
  if (url) return <img className="read-thumb" src={url} alt="" />;
  return (
    <div ref={box} className={failed ? 'read-thumb failed' : 'read-thumb loading'}>
      {failed && 'Chart unavailable right now'}
    </div>
  );
}
