// The tour's overlay: a ring around the element the step is about and a small card beside it. Clicks
// pass through everywhere but the card, so the screen underneath stays usable.

import { useEffect, useState } from 'react';
import { useStoreVersion } from '../../core/stores';
import { type Box, boxOf, cardPlace, ringBox } from './placement';
import { TOUR_TEXT } from './steps';
import type { TourController } from './TourController';
import './tour.css';

const RETRY_MS = 50;
const RETRIES = 20;
const REMEASURE_MS = 400;

const sameBox = (a: Box | null, b: Box | null) =>
  a === b || (a !== null && b !== null && a.top === b.top && a.left === b.left && a.width === b.width && a.height === b.height);

/**
 * The box of the element marked `data-tour` = target. A target not there yet (a tab still opening) is
 * looked for a few more times; after that the box follows resizes, scrolls and a slow re-measure.
 */
function useTargetBox(target: string | null, stepId: string | null): Box | null {
  const [box, setBox] = useState<Box | null>(null);
  useEffect(() => {
    setBox(null);
    if (target === null) return;
    let scrolled = false;
    let tries = 0;
    let retry: ReturnType<typeof setTimeout> | null = null;
    let every: ReturnType<typeof setInterval> | null = null;
    const measure = (): boolean => {
      const el = document.querySelector(`[data-tour="${target}"]`);
      if (el && !scrolled) {
        scrolled = true;
        el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      }
      const next = boxOf(el);
      setBox((prev) => (sameBox(prev, next) ? prev : next));
      return el !== null;
    };
    const remeasure = () => void measure();
    const follow = () => {
      window.addEventListener('resize', remeasure);
      window.addEventListener('scroll', remeasure, true);
      every = setInterval(remeasure, REMEASURE_MS);
    };
    const attempt = () => {
      retry = null;
      if (measure() || tries >= RETRIES) return follow();
      tries += 1;
      retry = setTimeout(attempt, RETRY_MS);
    };
    attempt();
    return () => {
      if (retry !== null) clearTimeout(retry);
      if (every !== null) clearInterval(every);
      window.removeEventListener('resize', remeasure);
      window.removeEventListener('scroll', remeasure, true);
    };
  }, [target, stepId]);
  return box;
}

function SampleReply() {
  return (
    <div className="tour-sample" data-tour="sample-reply">
      <span className="tag">{TOUR_TEXT.sampleTag}</span>
      <p>{TOUR_TEXT.sample}</p>
      <div className="tour-sample-labels">
        {TOUR_TEXT.sampleLabels.map((l) => (
          <span key={l}>{l}</span>
        ))}
      </div>
    </div>
  );
}

export function TourView({ controller }: { controller: TourController }) {
  useStoreVersion(controller);
  const { state } = controller;
  const step = controller.step;
  const ended = state.phase === 'ended';

  // Escape ends the tour before anything else on the screen hears it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      controller.quit();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [controller]);

  const box = useTargetBox(step?.target ?? null, step?.id ?? null);
  const place = cardPlace(box, { width: window.innerWidth, height: window.innerHeight });
  const ring = box && ringBox(box);

  return (
    <div className="tour-layer" data-testid="tour-layer" role="dialog" aria-label={TOUR_TEXT.name}>
      {step?.sample && <SampleReply />}
      {ring && <div className="tour-ring" data-testid="tour-ring" style={{ top: ring.top, left: ring.left, width: ring.width, height: ring.height }} />}
      <div
        className={place ? `tour-card${place.above ? ' above' : ''}` : 'tour-card centered'}
        data-testid="tour-card"
        style={place ? { top: place.top, left: place.left } : undefined}
      >
        <p className="tour-progress" data-testid="tour-progress">
          {controller.progress}
        </p>
        {step && <h3>{step.title}</h3>}
        <p className="tour-caption" data-testid="tour-caption">
          {controller.caption}
        </p>
        <div className="tour-controls">
          {ended ? (
            <button type="button" className="kc-dark" onClick={() => controller.restart()}>
              {TOUR_TEXT.again}
            </button>
          ) : (
            <>
              <button type="button" className="kc-dark" disabled={state.index === 0} onClick={() => controller.back()}>
                {TOUR_TEXT.back}
              </button>
              <button type="button" className="kc-dark" onClick={() => (state.paused ? controller.resume() : controller.pause())}>
                {state.paused ? TOUR_TEXT.resume : TOUR_TEXT.pause}
              </button>
              <button type="button" className="kc-btn kc-steel" onClick={() => controller.next()}>
                {TOUR_TEXT.next}
              </button>
            </>
          )}
          <button type="button" className="link-btn tour-quit" data-testid="tour-quit" onClick={() => (ended ? controller.close() : controller.quit())}>
            {ended ? TOUR_TEXT.close : TOUR_TEXT.quit}
          </button>
        </div>
      </div>
    </div>
  );
}
