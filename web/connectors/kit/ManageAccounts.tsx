// The Manage dialog: the accounts of one connector, with rename, default, reconnect and disconnect.

import { X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { WhyNote, useFocusTrap } from '../../core/ui';
import { connectorNameMatch } from '../search/names';
import { plainError } from './notices';
import { accountDisplayName, accountStatusLabel } from './texts';

export interface Account {
  ref: string;
  label: string;
  nickname?: string | null;
  is_default?: boolean;
  status?: string;
}

export interface SingleSignIn {
  label: string;
  status?: string;
  onReconnect?: () => void;
  /** Left out when there is nothing the app could remove; Disconnect is then not offered. */
  onDisconnect?: () => void;
}

export interface ManageProps {
  connector: string;
  name: string;
  onAdd?: () => void;
  onReconnect?: (account: Account) => void;
  approvals?: string;
  onChanged?: () => void;
  single?: SingleSignIn;
  onAddNamed?: (nickname: string) => void;
  note?: string;
}

export function nicknameProblem(value: string, accounts: Account[], account: Account): string | null {
  const v = value.trim();
  if (!v) return null;
  if (v.length > 80) return 'Keep it under 80 characters.';
  if (accounts.some((a) => a.ref !== account.ref && (a.nickname ?? '').toLowerCase() === v.toLowerCase())) return `Another account is already called “${v}”.`;
  return null;
}

export function disconnectBody(display: string, name: string, others: number): string {
  const rest = others === 0 ? '' : others === 1 ? ` Your other ${name} account stays connected.` : ` Your other ${name} accounts stay connected.`;
  return `Korvi removes ${display}'s sign-in from this computer and forgets it.${rest} Nothing is deleted at ${name}.`;
}

const pill = (status: string | undefined, warn: boolean) => <span className={`status-pill tone-${warn ? 'warn' : 'ok'}`}>{accountStatusLabel(status)}</span>;

export function ManageAccountsDialog(props: ManageProps & { onClose: () => void }) {
  const { connector, name, single, onClose } = props;
  const confirm = useConfirm();
  const [accounts, setAccounts] = useState<Account[] | null>(null);
  const [identity, setIdentity] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [editing, setEditing] = useState<{ ref: string; text: string } | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);

  const loadAccounts = useCallback(async () => {
    const r = (await api.connectorAccounts()) as { connectors?: { connector: string; accounts: Account[] }[] };
    setAccounts(r?.connectors?.find((e) => e.connector === connector)?.accounts ?? []);
  }, [connector]);

  useEffect(() => {
    loadAccounts().catch(() => setAccounts([]));
    const readIdentity = async () => {
      const o = (await api.connectorsOverview()) as { groups?: { items?: { name: string; status?: string; identity?: string }[] }[] };
      const hit = (o?.groups ?? []).flatMap((g) => g.items ?? []).find((i) => i.status === 'connected' && i.identity && connectorNameMatch(i.name, name));
      if (hit?.identity) setIdentity(hit.identity);
    };
    readIdentity().catch(() => {});
    if (connector === 'wix') api.refreshWixSites().then(readIdentity).catch(() => {});
  }, [connector, name, loadAccounts]);

  const act = async (fn: () => Promise<unknown>) => {
    setError('');
    try {
      await fn();
      await loadAccounts();
    } catch (err) {
      setError(plainError(err));
    }
  };

  const list = accounts ?? [];
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal manage-modal" role="dialog" aria-modal="true" aria-label={`Manage ${name}`}>
        <button type="button" className="close icon-btn" aria-label="Close" title="Close" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        <small className="settings-eyebrow">MANAGE</small>
        <h2>{name}</h2>
        {identity && <p>{/^signed in/i.test(identity) ? identity : <><strong>Signed in:</strong> {identity}</>}</p>}
        <p className="settings-copy">
          Each account keeps its own sign-in on this computer. The default one is used in Everyday chats; each project picks its own with the store button. Every
          approval card names the account it will use.
        </p>
        {list.length === 0 && single && (
          <div className="manage-row">
            <span>{single.label}</span>
            {pill(single.status ?? 'connected', single.status === 'needs_reconnect')}
            {single.onReconnect && (
              <button type="button" className="link-button" onClick={single.onReconnect}>
                {' Reconnect'}
              </button>
            )}
            {single.onDisconnect && (
              <button
                type="button"
                className="link-button danger"
                onClick={async () => {
                  const yes = await confirm({
                    title: `Disconnect ${name}?`,
                    body: `Korvi removes its sign-in or key from this computer. Nothing is deleted at ${name}.`,
                    confirmLabel: 'Disconnect',
                    danger: true,
                  });
                  if (yes) {
                    single.onDisconnect?.();
                    onClose();
                  }
                }}
              >
                {' Disconnect'}
              </button>
            )}
          </div>
        )}
        {accounts !== null && list.length === 0 && !single && <p className="settings-copy">No account is signed in.</p>}
        {list.map((a) => {
          const display = accountDisplayName(a);
          if (editing?.ref === a.ref) {
            const problem = nicknameProblem(editing.text, list, a);
            return (
              <div className="manage-row" key={a.ref}>
                <input className="field" autoFocus maxLength={80} placeholder="A short nickname, like Work" value={editing.text} onChange={(e) => setEditing({ ref: a.ref, text: e.target.value })} />
                {problem && <small className="connector-detail bad">{problem}</small>}
                <button
                  type="button"
                  className="primary-button"
                  disabled={!!problem}
                  onClick={() => {
                    setEditing(null);
                    void act(() => api.patchConnectorAccount(a.ref, { nickname: editing.text }));
                  }}
                >
                  Save name
                </button>
                <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setEditing(null)}>
                  Cancel
                </button>
                <WhyNote when={!!problem}>{problem}</WhyNote>
              </div>
            );
          }
          return (
            <div className="manage-row" key={a.ref}>
              <span>{display}</span>
              {a.is_default && <span className="status-pill tone-ok">Default</span>}
              {pill(a.status, a.status !== 'connected')}
              <button type="button" className="link-button" onClick={() => setEditing({ ref: a.ref, text: a.nickname ?? '' })}>
                {' Rename'}
              </button>
              {!a.is_default && list.length > 1 && (
                <button type="button" className="link-button" onClick={() => void act(() => api.patchConnectorAccount(a.ref, { is_default: true }))}>
                  {' Make default'}
                </button>
              )}
              {props.onReconnect && (
                <button type="button" className="link-button" onClick={() => props.onReconnect?.(a)}>
                  {' Reconnect'}
                </button>
              )}
              <button
                type="button"
                className="link-button danger"
                onClick={async () => {
                  const yes = await confirm({ title: `Disconnect ${display}?`, body: disconnectBody(display, name, list.length - 1), confirmLabel: 'Disconnect', danger: true });
                  if (yes) await act(() => api.removeConnectorAccount(a.ref));
                }}
              >
                {' Disconnect'}
              </button>
            </div>
          );
        })}
        {error && <p className="connector-detail bad">{error}</p>}
        {props.approvals && (
          <p>
            <strong>Approvals.</strong> {props.approvals}
          </p>
        )}
        {props.note && <p className="settings-copy manage-note">{props.note}</p>}
        {naming !== null && (
          <div className="manage-row">
            <input className="field" autoFocus maxLength={60} placeholder={`What do you call this ${name} account?`} value={naming} onChange={(e) => setNaming(e.target.value)} />
            <button
              type="button"
              className="primary-button"
              disabled={!naming.trim()}
              onClick={() => {
                props.onAddNamed?.(naming.trim());
                setNaming(null);
              }}
            >
              Continue in the browser
            </button>
            <WhyNote when={!naming.trim()}>Type a name for this account first.</WhyNote>
            <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setNaming(null)}>
              Cancel
            </button>
          </div>
        )}
        <div className="modal-actions">
          {props.onAddNamed && naming === null && (
            <button className="kc-btn kc-dark" type="button" onClick={() => setNaming('')}>
              {list.length ? `Add another ${name} account` : `Connect ${name}`}
            </button>
          )}
          {props.onAdd && (
            <button className="kc-btn kc-dark" type="button" onClick={props.onAdd}>
              {list.length ? `Add another ${name} account` : `Connect ${name}`}
            </button>
          )}
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}

export function ManageButton(props: ManageProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="card-button manage-btn" aria-haspopup="dialog" onClick={() => setOpen(true)}>
        {' Manage'}
      </button>
      {open && (
        <ManageAccountsDialog
          {...props}
          onClose={() => {
            setOpen(false);
            props.onChanged?.();
          }}
        />
      )}
    </>
  );
}
