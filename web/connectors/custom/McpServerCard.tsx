// The card of one MCP server the user added: its state, how it signs in, its tools with their
// switches, and the command review, sign-in, refresh and removal actions.

import { Link2, RefreshCw, ShieldCheck, Terminal, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { ChevronToggle, Switch } from '../../core/ui';
import { ConnectorStatusPill, type Guard } from '../catalog/ConnectorCard';
import { openWebLink } from '../kit/notices';
import { KeyLinks } from './KeyLinks';
import { CUSTOM_TEXT, clipDescription, mcpAuthLine, tierBadge, toolsLine } from './texts';
import type { McpServerRecord } from './types';

export interface McpServerCardProps {
  server: McpServerRecord;
  onChange: (record: McpServerRecord) => void;
  guard: Guard;
  onConfirm: () => void;
  onRemoved: () => void;
}

export function McpServerCard({ server: s, onChange, guard, onConfirm, onRemoved }: McpServerCardProps) {
  const confirm = useConfirm();
  const [busy, setBusy] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const tools = s.tools ?? [];
  const firstHeader = s.header_names?.[0] ?? '';

  const act = async (action: () => Promise<unknown>): Promise<boolean> => {
    let ok = false;
    setBusy(true);
    await guard(async () => {
      const r = await action();
      if (r && typeof r === 'object' && 'id' in r) onChange(r as McpServerRecord);
      ok = true;
    });
    setBusy(false);
    return ok;
  };

  const remove = async () => {
    const yes = await confirm({ title: `Remove ${s.name}?`, body: CUSTOM_TEXT.removeMcpBody, confirmLabel: 'Remove', danger: true });
    if (yes && (await act(() => api.deleteMcpServer(s.id)))) onRemoved();
  };

  return (
    <section className="connector-card mcp-card">
      <div className="connector-head">
        <strong>{s.name}</strong>
        <ConnectorStatusPill status={s.status} />
      </div>
      <p className="mono">
        {s.transport === 'stdio' ? (
          <>
            <Terminal size={12} aria-hidden="true" /> {s.command_line}
          </>
        ) : (
          <>
            {s.url}
            {s.use_oauth && ' · signs in with OAuth'}
          </>
        )}
      </p>
      {(s.detail || s.protocol_version) && (
        <p className={s.status === 'error' ? 'connector-detail bad' : 'connector-detail'}>
          {s.detail}
          {s.protocol_version && ` · protocol ${s.protocol_version}`}
        </p>
      )}
      {s.duplicate_of && (
        <p className="connector-detail" data-testid="duplicate-note">
          {CUSTOM_TEXT.duplicate(s.duplicate_of)}
        </p>
      )}
      {s.origin && (
        // A block, not a paragraph: the key links hold a paragraph of their own.
        <div className="connector-detail">
          {mcpAuthLine(s)}
          {s.key_saved && s.auth_mode !== 'oauth' && (
            <KeyLinks
              placeholder={`New value for ${firstHeader || 'Authorization'}`}
              busy={busy}
              onReplace={(key) => act(() => api.replaceCustomKey('mcp', s.id, { key, key_header: firstHeader }))}
              onRemove={() => void act(() => api.removeCustomKey('mcp', s.id))}
            />
          )}
          {typeof s.tools_on === 'number' && tools.length > 0 && ` · ${toolsLine(tools.length, s.tools_on)}`}
        </div>
      )}
      <div className="connector-actions">
        {s.status === 'needs_confirmation' && (
          <button type="button" className="primary-button" onClick={onConfirm}>
            Review command
          </button>
        )}
        {s.status === 'needs_sign_in' && s.auth_url && (
          <button type="button" className="primary-button" onClick={() => openWebLink(s.auth_url)}>
            <Link2 size={13} aria-hidden="true" />
            {' Sign in'}
          </button>
        )}
        {s.confirmed && s.status !== 'connecting' && (
          <button type="button" className="card-button" disabled={busy} onClick={() => void act(() => api.refreshMcpServer(s.id))}>
            <RefreshCw size={13} className={busy ? 'spin' : undefined} aria-hidden="true" />
            {s.status === 'connected' ? ' Refresh tools' : ' Try again'}
          </button>
        )}
        <button type="button" className="card-button danger" disabled={busy} onClick={() => void remove()}>
          <Trash2 size={13} aria-hidden="true" />
          {' Remove'}
        </button>
      </div>
      {tools.length > 0 && (
        <div className="connector-tools">
          <ChevronToggle collapsed={!toolsOpen} onToggle={() => setToolsOpen((o) => !o)} label={`${s.name} tools`}>
            {`Tools (${tools.filter((t) => t.enabled !== false).length}/${tools.length}) `}
          </ChevronToggle>
          {toolsOpen && (
            <ul>
              {tools.map((t) => {
                const label = t.title || t.name;
                const enabled = t.enabled !== false;
                return (
                  <li key={t.name}>
                    <strong>{label}</strong>
                    <span className="badge-tag">{t.read_only ? 'read-only' : tierBadge(t.tier ?? 'ask')}</span>
                    {t.description && <small>{clipDescription(t.description)}</small>}
                    {!t.read_only && t.tier !== 'always' && enabled && (
                      <label className="always-allow">
                        <input
                          className="kc-check"
                          type="checkbox"
                          checked={!!t.always_allow}
                          disabled={busy}
                          onChange={(e) => void act(() => api.toggleMcpTool(s.id, t.name, { always_allow: e.target.checked }))}
                        />
                        <ShieldCheck size={12} aria-hidden="true" />
                        {' Always allow this tool'}
                      </label>
                    )}
                    <Switch
                      checked={enabled}
                      label={`${label} ${enabled ? 'on' : 'off'}`}
                      disabled={busy}
                      onChange={(v) => void act(() => api.toggleMcpTool(s.id, t.name, { enabled: v }))}
                    />
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
