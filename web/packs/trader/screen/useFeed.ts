// The chart-read feed for the chosen filters: reloaded when they change and every minute while the
// page is visible; a failed reload keeps what was shown and says since when.

import { useCallback, useEffect, useRef, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { relativeTime } from '../../time';
import { filtersQuery, type Feed, type Filters } from './feed';

// The last feed shows at once the next time the screen opens.
let lastFeed: Feed | null = null;
let lastAt = 0;

export function useFeed(filters: Filters) {
  const [feed, setFeed] = useState<Feed | null>(lastFeed);
  const [error, setError] = useState('');
  const asked = useRef(0);
  const query = JSON.stringify(filtersQuery(filters));

  const reload = useCallback(() => {
    const mine = ++asked.current;
    TraderApiClient.setups<Feed>(JSON.parse(query)).then(
      (r) => {
        if (mine !== asked.current) return;
        lastFeed = r;
        lastAt = Date.now();
        setFeed(r);
        setError('');
      },
      (e: unknown) => {
        if (mine !== asked.current) return;
        const message = toTraderError(e).message;
        setError(lastFeed ? `${message} Showing what was loaded ${relativeTime(lastAt)}.` : message);
      },
    );
  }, [query]);

  useEffect(() => {
    reload();
    const timer = setInterval(() => document.visibilityState === 'visible' && reload(), 60_000);
    return () => clearInterval(timer);
  }, [reload]);

  return { feed, error, reload };
}
