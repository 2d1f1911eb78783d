import { ChevronDown } from 'lucide-react';
import { useId, useState, type ReactNode } from 'react';
import { useCollapsed } from '../stores';

export interface WorkspaceSectionProps {
  title: ReactNode;
  icon?: ReactNode;
  children: ReactNode;
  defaultOpen?: boolean;
  action?: ReactNode;
  /** With an id the open state is remembered across pages and devices. */
  id?: string;
}

export function WorkspaceSection({ title, icon, children, defaultOpen = true, action, id }: WorkspaceSectionProps) {
  const [folded, toggleStored] = useCollapsed(`ws:${id ?? ''}`, !defaultOpen);
  const [localOpen, setLocalOpen] = useState(defaultOpen);
  const open = id ? !folded : localOpen;
  const bodyId = useId();
  const toggle = () => (id ? toggleStored() : setLocalOpen((o) => !o));
  return (
    <section className={open ? 'ws-section open' : 'ws-section'}>
      <div className="ws-section-head chrome-bar">
        <button type="button" className="ws-section-toggle" aria-expanded={open} aria-controls={bodyId} onClick={toggle}>
          {icon}
          <span className="ws-section-title">{title}</span>
          <ChevronDown size={14} aria-hidden="true" className="ws-chevron" />
        </button>
        {action}
      </div>
      {open && (
        <div id={bodyId} className="ws-section-body">
          {children}
        </div>
      )}
    </section>
  );
}
