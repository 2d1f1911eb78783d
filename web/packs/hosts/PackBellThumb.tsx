// The picture a pack draws beside one of its bell entries, loaded on first use.

import { Suspense } from 'react';
import { packRegistry, type PackRegistry } from '../registry';

export function PackBellThumb({ data, registry = packRegistry }: { data: Record<string, unknown> | null | undefined; registry?: PackRegistry }) {
  const pack = typeof data?.pack === 'string' ? data.pack : '';
  const Thumb = registry[pack]?.notificationThumb;
  if (!Thumb) return null;
  return (
    <Suspense fallback={<div className="alert-thumb empty" />}>
      <Thumb data={data} />
    </Suspense>
  );
}
