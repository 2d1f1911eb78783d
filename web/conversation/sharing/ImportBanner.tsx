// The question shown when a link asks to add a chat someone shared.

import '../frame/frame.css';

export interface ImportBannerProps {
  onAdd(): void;
  onNotNow(): void;
}

export function ImportBanner({ onAdd, onNotNow }: ImportBannerProps) {
  return (
    <div className="import-banner" role="alertdialog" aria-label="Add a shared chat?" data-testid="import-ask">
      <p>A link asked Korvi to add a chat someone shared to your chats. It is added as a new chat and changes nothing else. Add it?</p>
      <button type="button" className="kc-btn kc-steel" onClick={onAdd}>
        Add chat
      </button>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={onNotNow}>
        Not now
      </button>
    </div>
  );
}
