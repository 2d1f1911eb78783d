// Shows a local command in full before Korvi runs it for an MCP server; it runs only once the user
// confirms exactly that line.

import { AlertTriangle, Check } from 'lucide-react';
import { useId, useRef } from 'react';
import { api } from '../../core/apiTable';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { CUSTOM_TEXT } from './texts';
import { useAction } from './useAction';
import type { McpServerRecord } from './types';

export function ConfirmCommandDialog({
  server,
  onClose,
  onConfirmed,
}: {
  server: McpServerRecord;
  onClose: () => void;
  onConfirmed: (record: McpServerRecord) => void;
}) {
  const { busy, error, run: act } = useAction();
  const ref = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const line = server.command_line ?? '';
  // Nothing to show means nothing the user could have agreed to.
  const empty = !line.trim();

  const run = () => act(async () => onConfirmed((await api.confirmMcpCommand(server.id, line)) as McpServerRecord));

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal confirm-command" role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>
          <AlertTriangle size={16} aria-hidden="true" />
          {CUSTOM_TEXT.confirmTitle}
        </h2>
        <p>
          {'Korvi will start '}
          <strong>{server.name}</strong>
          {' by running exactly this, with your user’s permissions:'}
        </p>
        {empty ? <p className="connector-detail bad">{CUSTOM_TEXT.noCommand}</p> : <pre className="command-preview">{line}</pre>}
        <p className="settings-copy">{CUSTOM_TEXT.confirmChanges}</p>
        {error && (
          <p className="connector-detail bad" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Not now
          </button>
          <button type="button" className="web-button danger danger-button" disabled={busy || empty} onClick={() => void run()}>
            <Check size={14} aria-hidden="true" />
            {' Run it'}
          </button>
        </div>
      </div>
    </div>
  );
}
