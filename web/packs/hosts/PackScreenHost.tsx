// A pack screen in place of the chat column, or the notice that says why it can't be shown.

import { Suspense } from 'react';
import { packNotice } from '../notice';
import { packRegistry, type PackRegistry } from '../registry';
import type { Pack, PackContext, PackTarget } from '../types';
import { PackOffNotice } from './PackOffNotice';
import { packText } from '../texts';

export interface PackScreenHostProps {
  target: PackTarget;
  pack: Pack | null | undefined;
  context: PackContext;
  onRefresh: () => void;
  registry?: PackRegistry;
}

export function PackScreenHost({ target, pack, context, onRefresh, registry = packRegistry }: PackScreenHostProps) {
  const Screen = registry[target.packId]?.screens[target.screen];
  if (!Screen) return <PackOffNotice pack={pack} onSettings={context.openSettings} onRetry={onRefresh} />;
  if (!pack || packNotice(pack)) {
    return (
      <main className="pack-screen bezel">
        <PackOffNotice pack={pack} onSettings={context.openSettings} onRetry={onRefresh} />
      </main>
    );
  }
  return (
    <main className="pack-screen bezel">
      <Suspense fallback={<p className="pack-loading" role="status">{packText('opening', { name: pack.name })}</p>}>
        <Screen pack={pack} params={target.params ?? {}} context={context} />
      </Suspense>
    </main>
  );
}
