// A button at the end of a long scrolling dialog that returns to its top once the reader has
// scrolled past most of a screen.

import { ArrowUp } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

function scroller(el: HTMLElement | null): HTMLElement | null {
  for (let node = el?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return null;
}

export function BackToTop() {
  const ref = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const box = scroller(ref.current);
    const target: HTMLElement | Window = box ?? window;
    const measure = () => {
      const top = box ? box.scrollTop : window.scrollY;
      const height = box ? box.clientHeight : window.innerHeight;
      setShown(top > height * 0.9);
    };
    measure();
    target.addEventListener('scroll', measure, { passive: true });
    return () => target.removeEventListener('scroll', measure);
  }, []);
  const toTop = (e: React.MouseEvent<HTMLButtonElement>) => {
    e.currentTarget.blur();
    const reduced = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
    const box = scroller(ref.current);
    (box ?? window).scrollTo({ top: 0, behavior: reduced ? 'instant' : 'smooth' });
  };
  return (
    <div ref={ref} className="back-to-top-anchor">
      <button
        type="button"
        className={shown ? 'kc-btn kc-dark kc-small back-to-top on' : 'kc-btn kc-dark kc-small back-to-top'}
        aria-label="Back to the top"
        title="Back to the top"
        tabIndex={shown ? 0 : -1}
        aria-hidden={!shown}
        onClick={toTop}
      >
        <ArrowUp size={16} />
      </button>
    </div>
  );
}
