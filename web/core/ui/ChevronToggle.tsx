// The expand/collapse button of a card or group head: chevron right while folded, down while open.

import { ChevronDown, ChevronRight } from 'lucide-react';
import type { ReactNode } from 'react';

export function ChevronToggle({ collapsed, onToggle, label, children }: { collapsed: boolean; onToggle: () => void; label: string; children?: ReactNode }) {
  const title = `${collapsed ? 'Expand' : 'Collapse'} ${label}`;
  return (
    <button
      type="button"
      className={children ? 'ws-chevron with-title' : 'ws-chevron'}
      aria-expanded={!collapsed}
      aria-label={title}
      title={title}
      onClick={onToggle}
    >
      {collapsed ? <ChevronRight size={14} aria-hidden="true" /> : <ChevronDown size={14} aria-hidden="true" />}
      {children}
    </button>
  );
}
