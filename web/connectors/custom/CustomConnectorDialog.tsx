// The dialog that adds a connector of the user's own: an MCP server by address, servers from a
// setup snippet, or a plain web API with a key.

import { Braces, Globe, Link2, X } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { useConfirm } from '../../core/confirm';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { ApiForm } from './ApiForm';
import { SnippetForm } from './SnippetForm';
import { CUSTOM_TEXT, plainHttpHost } from './texts';
import { UrlForm } from './UrlForm';

type Way = 'url' | 'snippet' | 'api';
const ICONS = { url: Link2, snippet: Braces, api: Globe };

export function CustomConnectorDialog({ initialName, onClose, onAdded }: { initialName: string; onClose: () => void; onAdded: () => void }) {
  const [way, setWay] = useState<Way | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const confirm = useConfirm();
  // A key for an address off this computer over plain http could be read on the way: ask first.
  const sendKey = async (url: string) => {
    const host = plainHttpHost(url);
    if (!host) return true;
    return confirm({ title: CUSTOM_TEXT.plainHttpTitle, body: CUSTOM_TEXT.plainHttpBody(host), confirmLabel: CUSTOM_TEXT.plainHttpConfirm, danger: true });
  };

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal custom-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <button type="button" className="close icon-btn" aria-label="Close" title="Close" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        <small className="settings-eyebrow">{CUSTOM_TEXT.eyebrow}</small>
        <h2 id={titleId}>{CUSTOM_TEXT.title}</h2>
        <p className="settings-copy">{CUSTOM_TEXT.lead}</p>
        {way === null ? (
          <div className="custom-choices">
            {CUSTOM_TEXT.choices.map((c) => {
              const Icon = ICONS[c.way as Way];
              return (
                <button key={c.way} type="button" className="kc-plain custom-choice" onClick={() => setWay(c.way as Way)}>
                  <Icon size={18} aria-hidden="true" />
                  <strong>{c.title}</strong>
                  <small>{c.hint}</small>
                </button>
              );
            })}
          </div>
        ) : (
          <>
            <button type="button" className="link-button" onClick={() => setWay(null)}>
              {CUSTOM_TEXT.backToChoices}
            </button>
            {way === 'url' && <UrlForm initialName={initialName} onAdded={onAdded} sendKey={sendKey} />}
            {way === 'snippet' && <SnippetForm onAdded={onAdded} />}
            {way === 'api' && <ApiForm initialName={initialName} onAdded={onAdded} sendKey={sendKey} />}
          </>
        )}
      </div>
    </div>
  );
}
