// The card of one built-in connector: its state, what it may read and change, its key or sign-in,
// its number settings and its tools.

import { RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { connectorStatusLine } from '../../core/helpers';
import { ChevronToggle, Switch } from '../../core/ui';
import { ManageButton } from '../kit/ManageAccounts';
import { openWebLink } from '../kit/notices';
import { XSettingsPanel } from '../social/XSettingsPanel';
import { CardMarks, useCardMarks } from './marks';
import { WixKeyForm } from './WixKeyForm';
import { CATALOG_TEXT } from './texts';
import { type ApiConnector, type ConnectorSetting, type Tone, connectorStatusWords, wordFor } from './types';

export type Guard = (action: () => Promise<unknown>) => Promise<void>;

export function StatusPill({ label, tone }: { label: string; tone: Tone }) {
  return <span className={`status-pill tone-${tone}`}>{label}</span>;
}

export function ConnectorStatusPill({ status }: { status?: string }) {
  const [label, tone] = wordFor(connectorStatusWords, status);
  return <StatusPill label={label} tone={tone} />;
}

function SettingField({ setting, onSave }: { setting: ConnectorSetting; onSave: (n: number) => void }) {
  const current = setting.value === undefined ? '' : String(setting.value);
  const [text, setText] = useState(current);
  useEffect(() => setText(current), [current]);
  const commit = () => {
    const n = Number(text);
    if (text.trim() !== '' && Number.isFinite(n) && n !== setting.value) onSave(n);
    else setText(current);
  };
  return (
    <label className="connector-setting">
      {setting.label}
      <span>
        {setting.unit}
        <input
          className="field"
          type="number"
          min={setting.min}
          max={setting.max}
          step={setting.step}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => e.key === 'Enter' && commit()}
        />
      </span>
    </label>
  );
}

export function ConnectorCard({
  connector: c,
  onChange,
  guard,
  onConnect,
}: {
  connector: ApiConnector;
  onChange: (record: ApiConnector) => void;
  guard: Guard;
  onConnect: () => void;
}) {
  const confirm = useConfirm();
  const [testing, setTesting] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const { soon } = useCardMarks(c.name);
  const available = c.available !== false;
  const preset = c.mcp ?? null;
  const line = preset ? connectorStatusLine(c) : null;
  const tools = c.tools ?? [];
  const replace = (r: unknown) => r && typeof r === 'object' && onChange(r as ApiConnector);

  const connectPreset = () =>
    guard(async () => {
      const r = (await api.connectMcpPreset(c.id)) as { id?: string; auth_url?: string };
      if (r?.auth_url) openWebLink(r.auth_url);
      onChange({ ...c, status: 'connecting', detail: null, mcp: { ...(c.mcp ?? {}), server_id: r?.id ?? c.mcp?.server_id ?? null, auth_url: r?.auth_url ?? null } });
    });

  const disconnectKey = async () => {
    const yes = await confirm({ title: CATALOG_TEXT.disconnectTitle(c.name), body: CATALOG_TEXT.disconnectKeyBody, confirmLabel: 'Disconnect', danger: true });
    if (yes) await guard(async () => {
      await api.clearSecret(c.id);
      onChange({ ...c, status: 'not_connected', detail: null });
    });
  };

  const cls = ['connector-card', available ? '' : 'unavailable', soon ? 'coming-soon' : ''].filter(Boolean).join(' ');
  return (
    <section className={cls} data-connector={c.id}>
      <div className="connector-head">
        <strong>{c.name}</strong>
        {soon ? <StatusPill label="Coming soon" tone="muted" /> : <ConnectorStatusPill status={c.status} />}
      </div>
      <CardMarks name={c.name} />
      {c.description && <p className="connector-detail">{c.description}</p>}
      {line ? (
        <p className={`connector-detail ${line.tone}`}>{line.line}</p>
      ) : (
        c.detail && <p className={c.status === 'error' ? 'connector-detail bad' : 'connector-detail'}>{c.detail}</p>
      )}
      <div className="connector-lists">
        <div>
          <small>Can read</small>
          <ul>{(c.can_read ?? []).map((r) => <li key={r}>{r}</li>)}</ul>
        </div>
        <div>
          <small>Can change</small>
          <ul>{(c.can_change ?? []).length ? (c.can_change ?? []).map((r) => <li key={r}>{r}</li>) : <li>Nothing: read-only</li>}</ul>
        </div>
      </div>
      {c.id === 'x' && <XSettingsPanel />}
      {available && (c.settings ?? []).length > 0 && (
        <div className="connector-settings">
          {(c.settings ?? []).map((s) => (
            <SettingField key={s.key} setting={s} onSave={(n) => void guard(async () => replace(await api.connectorSettings(c.id, { [s.key]: n })))} />
          ))}
        </div>
      )}
      {preset && line?.button && (
        <button
          type="button"
          className="card-button"
          onClick={() => (line.button!.action === 'reopen' ? void openWebLink(preset.auth_url) : void connectPreset())}
        >
          {line.button.label}
        </button>
      )}
      {preset && c.status === 'connected' && (
        <>
          {typeof preset.tools === 'number' && <p className="connector-detail">{CATALOG_TEXT.presetConnected(c.id, c.name)}</p>}
          <ManageButton
            connector={c.id}
            name={c.name}
            approvals={CATALOG_TEXT.presetApprovals}
            onAddNamed={
              c.id === 'wix'
                ? (nickname) =>
                    void guard(async () => {
                      const r = (await api.addWixAccount(nickname)) as { auth_url?: string } | null;
                      if (r?.auth_url) openWebLink(r.auth_url);
                    })
                : undefined
            }
            single={{
              label: `${c.name} (signed in)`,
              status: 'connected',
              onReconnect: preset.server_id ? () => void connectPreset() : undefined,
              // Without the server's id nothing could be removed, so there is nothing to offer.
              onDisconnect: preset.server_id
                ? () =>
                    void guard(async () => {
                      await api.deleteMcpServer(preset.server_id!);
                      onChange({ ...c, status: 'not_connected', detail: null, mcp: { ...preset, server_id: null, auth_url: null } });
                    })
                : undefined,
            }}
          />
          {c.key_help && <p className="connector-detail muted">{c.key_help}</p>}
        </>
      )}
      {preset && c.id === 'wix' && c.status !== 'connected' && (
        <WixKeyForm guard={guard} onStatus={(status) => onChange({ ...c, status, detail: null })} />
      )}
      {!preset && available && (
        <div className="connector-actions">
          {c.status === 'connected' || c.status === 'error' ? (
            <>
              <button
                type="button"
                className="card-button"
                disabled={testing}
                onClick={() => {
                  setTesting(true);
                  void guard(async () => replace(await api.testConnector(c.id))).finally(() => setTesting(false));
                }}
              >
                <RefreshCw size={13} aria-hidden="true" className={testing ? 'spin' : undefined} /> Test connection
              </button>
              <button type="button" className="card-button" onClick={onConnect}>
                Replace key
              </button>
              <button type="button" className="link-button danger" onClick={() => void disconnectKey()}>
                Disconnect
              </button>
            </>
          ) : (
            <button type="button" className="primary-button" onClick={onConnect}>
              {' Connect'}
            </button>
          )}
        </div>
      )}
      {tools.length > 0 && (
        <div className="connector-tools">
          <ChevronToggle collapsed={!toolsOpen} onToggle={() => setToolsOpen((o) => !o)} label={`${c.name} tools`}>
            {`Tools (${tools.filter((t) => t.enabled).length}/${tools.length}) `}
          </ChevronToggle>
          {toolsOpen && (
            <ul>
              {tools.map((t) => (
                <li key={t.name}>
                  <strong>{t.name}</strong>
                  {t.write && <span className="badge-tag">asks first</span>}
                  {t.description && <small>{t.description}</small>}
                  <Switch
                    checked={!!t.enabled}
                    label={`${t.name} ${t.enabled ? 'on' : 'off'}`}
                    onChange={(on) => void guard(async () => replace(await api.toggleConnectorTool(c.id, t.name, on)))}
                  />
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {!available && c.key_help && <p className="connector-detail muted">{c.key_help}</p>}
    </section>
  );
}
