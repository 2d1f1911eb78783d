// Entry points that load the update interface only when they are first rendered.

import { lazy, Suspense } from 'react';
import type { UpdateBannerProps } from './UpdateUI';

const Banner = lazy(() => import('./UpdateUI'));
const About = lazy(() => import('./UpdateUI').then((m) => ({ default: m.UpdateAbout })));

const IDLE = { replying: false, taskRunning: false, talkActive: false, typing: false };
const NO_DRAFT = () => '';

/** The banner host; until the main screen passes its work record, nothing counts as in progress. */
export function LazyUpdateBanner(props: Partial<UpdateBannerProps>) {
  return (
    <Suspense fallback={null}>
      <Banner
        work={props.work ?? IDLE}
        conversationId={props.conversationId ?? null}
        draft={props.draft ?? NO_DRAFT}
        onResume={props.onResume ?? (() => {})}
      />
    </Suspense>
  );
}

export function LazyUpdateAbout() {
  return (
    <Suspense fallback={null}>
      <About />
    </Suspense>
  );
}
