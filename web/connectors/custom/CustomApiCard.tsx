// The card of one custom web API: its state, how its key is sent, a test, its tools and removal.

import { RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { ChevronToggle, Switch } from '../../core/ui';
import { StatusPill } from '../catalog/ConnectorCard';
import { KeyLinks } from './KeyLinks';
import { CUSTOM_TEXT, authLine, tierBadge, toolsLine } from './texts';
import { type CustomApi, isCustomApi } from './types';
import { useAction } from './useAction';

const PILLS: Record<string, [string, 'ok' | 'bad']> = { connected: ['Connected', 'ok'], error: ['Error', 'bad'] };

export function CustomApiCard({ item, onChange, onRemoved }: { item: CustomApi; onChange: (record: CustomApi) => void; onRemoved: () => void }) {
  const confirm = useConfirm();
  const { busy, error, run: act } = useAction();
  const [toolsOpen, setToolsOpen] = useState(false);
  const [pill, tone] = PILLS[item.status ?? ''] ?? ['New', 'muted'];
  const tools = item.tools ?? [];
  const on = item.tools_on ?? tools.filter((t) => t.enabled !== false).length;

  const run = (action: () => Promise<unknown>) =>
    act(async () => {
      const r = await action();
      if (isCustomApi(r)) onChange(r);
    });

  const remove = async () => {
    const yes = await confirm({ title: `Remove ${item.name}?`, body: CUSTOM_TEXT.removeApiBody, confirmLabel: 'Remove', danger: true });
    if (yes && (await run(() => api.deleteCustomApi(item.id)))) onRemoved();
  };

  return (
    <section className="connector-card custom-card">
      <div className="connector-head">
        <strong>{item.name}</strong>
        <StatusPill label={pill} tone={tone} />
      </div>
      <p className="mono">
        {item.base_url}
        {' · '}
        {item.spec ? 'web API (OpenAPI spec)' : 'web API'}
      </p>
      {item.detail && <p className={item.status === 'error' ? 'connector-detail bad' : 'connector-detail'}>{item.detail}</p>}
      <p className="connector-detail">
        {authLine(item)}
        {item.key_saved && (
          <KeyLinks
            placeholder="New key"
            busy={busy}
            onReplace={(key) => run(() => api.replaceCustomKey('api', item.id, { key }))}
            onRemove={() => void run(() => api.removeCustomKey('api', item.id))}
          />
        )}
      </p>
      <div className="connector-actions">
        <button type="button" className="card-button" disabled={busy} onClick={() => void run(() => api.testCustomApi(item.id))}>
          <RefreshCw size={13} className={busy ? 'spin' : undefined} aria-hidden="true" />
          {' Test connection'}
        </button>
        <ChevronToggle collapsed={!toolsOpen} onToggle={() => setToolsOpen((o) => !o)} label={`${item.name} tools`}>
          {toolsLine(item.tools_total ?? tools.length, on)}
        </ChevronToggle>
        <button type="button" className="card-button danger" disabled={busy} onClick={() => void remove()}>
          <Trash2 size={13} aria-hidden="true" />
          {' Remove'}
        </button>
      </div>
      {toolsOpen && (
        <ul className="connector-tools">
          {tools.map((t) => {
            const label = t.generic ? t.name : `${t.method ?? ''} ${t.path ?? ''}`.trim();
            return (
              <li key={t.name}>
                <span>
                  <code>{label}</code> <span className="badge-tag">{tierBadge(t.tier)}</span>
                  {t.summary && <small> {t.summary}</small>}
                </span>
                <Switch
                  checked={t.enabled !== false}
                  label={`${label} ${t.enabled !== false ? 'on' : 'off'}`}
                  disabled={busy}
                  onChange={(v) => void run(() => api.toggleCustomApiTool(item.id, t.name, v))}
                />
              </li>
            );
          })}
        </ul>
      )}
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
