// A place's "more" menu: for a project or for Everyday chats, its skills, memory, files and
// connections.

import { MoreHorizontal } from 'lucide-react';
import { PopoverMenu } from '../../core/ui';
import { type PlaceItem, placeMenu } from '../chrome/menus';

export function PlaceMenu({ label, place, onPick }: { label: string; place: 'project' | 'everyday'; onPick: (item: PlaceItem) => void }) {
  return (
    <PopoverMenu
      label={label}
      align="right"
      placement="auto"
      trigger={({ open, toggle }) => (
        <button
          type="button"
          className="icon-btn"
          aria-label={`More for ${label}`}
          title={`${label}: skills, memory, files and connections`}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={toggle}
        >
          <MoreHorizontal size={12} aria-hidden="true" />
        </button>
      )}
    >
      {(close) => (
        <>
          <p className="popover-title">{label}</p>
          {placeMenu(place).map((p) => (
            <button className="kc-plain" key={p.item} type="button" role="menuitem" onClick={() => (close(), onPick(p.item))}>
              {p.label}
            </button>
          ))}
        </>
      )}
    </PopoverMenu>
  );
}
