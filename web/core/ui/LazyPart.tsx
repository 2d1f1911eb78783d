// Parts of a screen whose code loads when they are first drawn (a settings tab, a dialog): what the
// main screen loads at once stays what it shows at once. Until the code is in, a quiet placeholder
// holds the place.

import { type ComponentType, lazy, Suspense } from 'react';
import { ListSkeleton } from './basics';

const LOADING = 'Loading…';

export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  function LazyPart(props: P) {
    return (
      <Suspense fallback={<ListSkeleton rows={2} label={LOADING} />}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return LazyPart;
}
