// A link that came from outside (an analyst's post or account page): only web addresses become
// links, opened through the page's link opener; anything else is shown as plain text.

import type { ReactNode } from 'react';
import { openLink } from '../../../core/bridge';

export function webLink(url: unknown): string | null {
  if (typeof url !== 'string') return null;
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch {
    return null;
  }
}

export function OutsideLink({ url, title, children }: { url: unknown; title?: string; children: ReactNode }) {
  const href = webLink(url);
  if (!href) return <span className="outside-text">{children}</span>;
  return (
    <a
      href={href}
      title={title}
      rel="noreferrer noopener"
      onClick={(e) => {
        e.preventDefault();
        void openLink(href);
      }}
    >
      {children}
    </a>
  );
}
