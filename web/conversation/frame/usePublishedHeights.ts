// Publishes the composer's height and how far the voice dock rises above it on the root element,
// so the message list can leave room for both. Both are removed when the screen goes away.

import { useEffect } from 'react';

export function dockOverhang(composerTop: number, dockTop: number | null): number {
  return dockTop === null ? 0 : Math.max(0, Math.round(composerTop - dockTop));
}

export function usePublishedHeights(): void {
  useEffect(() => {
    const root = document.documentElement;
    if (typeof ResizeObserver === 'undefined') return;
    const publish = () => {
      const composer = document.querySelector<HTMLElement>('.composer');
      if (!composer) return;
      const box = composer.getBoundingClientRect();
      root.style.setProperty('--composer-h', `${Math.round(box.height)}px`);
      const dock = document.querySelector<HTMLElement>('.talk-dock');
      root.style.setProperty('--dock-overhang', `${dockOverhang(box.top, dock ? dock.getBoundingClientRect().top : null)}px`);
    };
    const observer = new ResizeObserver(publish);
    // The composer and the dock come and go with the screen's state; watch the page for them.
    let watched: (Element | null)[] = [];
    const watch = () => {
      const now = ['.composer', '.talk-dock'].map((sel) => document.querySelector(sel));
      if (now.every((el, i) => el === watched[i])) return;
      watched = now;
      observer.disconnect();
      for (const el of now) if (el) observer.observe(el);
      publish();
    };
    const mutations = new MutationObserver(watch);
    mutations.observe(document.body, { childList: true, subtree: true });
    watch();
    return () => {
      observer.disconnect();
      mutations.disconnect();
      root.style.removeProperty('--composer-h');
      root.style.removeProperty('--dock-overhang');
    };
  }, []);
}
