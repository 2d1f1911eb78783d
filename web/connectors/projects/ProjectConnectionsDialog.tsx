// Websites, stores, accounts, home devices and connectors of one project, each part loaded on its
// own and searchable by the same rules as the connectors page.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { plainError } from '../kit/notices';
import { SearchBox, useSearchShortcut } from '../search/ConnectorSearch';
import { searchConnectors } from '../search/search';
import { ProjectDialog, type ProjectDialogProps, ProjectFooter, serialSaves } from './ProjectDialog';
import { PROJECT_TEXT as T } from './texts';

interface Option {
  id: string;
  label: string;
  url?: string | null;
}
interface Platform {
  name: string;
  chosen?: { ref: string; label: string } | null;
  options?: Option[];
  error?: string | null;
}
interface AccountKind {
  label: string;
  free_text?: boolean;
  chosen?: { ref: string; label: string } | null;
  options?: Option[];
}
export interface ProjectConnector {
  id: string;
  name: string;
  tools: number;
  on: boolean;
}

const PLATFORMS = ['wix', 'wordpress', 'shopify'] as const;
const META_ADS = 'mcp:meta_ads';

const failText = (e: unknown, fallback: string) => plainError(e) || fallback;
const siteLabel = (o: Option) => (o.url ? `${o.label} (${o.url.replace(/^https?:\/\//, '')})` : o.label);

/** The list after one connector is switched; the ids sent are the ones on in it, in list order. */
export function connectorsAfter(list: ProjectConnector[], id: string, on: boolean): ProjectConnector[] {
  return list.map((c) => (c.id === id ? { ...c, on } : c));
}

function Highlighted({ text, at }: { text: string; at: [number, number] | null }) {
  if (!at) return <>{text}</>;
  return (
    <>
      {text.slice(0, at[0])}
      <mark>{text.slice(at[0], at[1])}</mark>
      {text.slice(at[1])}
    </>
  );
}

export function ProjectConnectionsDialog({ projectId, projectName, onClose }: ProjectDialogProps) {
  const [query, setQuery] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  useSearchShortcut(searchRef);
  const [sites, setSites] = useState<Record<string, Platform> | null>(null);
  const [sitesError, setSitesError] = useState('');
  const [accounts, setAccounts] = useState<Record<string, AccountKind> | null>(null);
  const [metaAds, setMetaAds] = useState('');
  const [home, setHome] = useState<boolean | null>(null);
  const [connectors, setConnectors] = useState<{ general: boolean; list: ProjectConnector[] } | null>(null);
  const [message, setMessage] = useState('');
  // What the connectors list is now, as shown, and as the backend last confirmed it.
  const shownRef = useRef<ProjectConnector[]>([]);
  const savedRef = useRef<ProjectConnector[]>([]);
  const saveConnectors = useMemo(() => serialSaves(), []);

  const showConnectors = useCallback((general: boolean, list: ProjectConnector[]) => {
    shownRef.current = list;
    setConnectors({ general, list });
  }, []);

  useEffect(() => {
    api.projectSites(projectId).then(
      (r) => setSites((r as { platforms?: Record<string, Platform> })?.platforms ?? {}),
      (e) => setSitesError(failText(e, T.couldNotLoad)),
    );
    api.projectAccounts(projectId).then(
      (r) => {
        const kinds = (r as { accounts?: Record<string, AccountKind> })?.accounts ?? {};
        setAccounts(kinds);
        setMetaAds(kinds[META_ADS]?.chosen?.ref ?? '');
      },
      () => {},
    );
    api.projectHome(projectId).then(
      (r) => setHome(!!(r as { enabled?: boolean })?.enabled),
      () => {},
    );
    api.projectConnectors(projectId).then(
      (r) => {
        const v = r as { general?: boolean; connectors?: ProjectConnector[] };
        savedRef.current = v?.connectors ?? [];
        showConnectors(!!v?.general, savedRef.current);
      },
      () => {},
    );
  }, [projectId, showConnectors]);

  const search = query.trim();
  const match = (name: string, group?: string) => (search ? searchConnectors([{ name, group }], search)[0] ?? null : { highlight: null });

  const done = (p: Promise<unknown>, fallback: string) =>
    p.then(
      () => setMessage(T.saved),
      (e) => setMessage(failText(e, fallback)),
    );

  const chooseSite = (platform: string, option: Option | null) => {
    setMessage('');
    void done(
      api.setProjectSite(projectId, platform, option?.id ?? null, option?.label ?? '').then((r) => {
        const chosen = (r as { platforms?: Record<string, Platform> })?.platforms?.[platform]?.chosen ?? null;
        setSites((s) => (s ? { ...s, [platform]: { ...s[platform], chosen } } : s));
      }),
      T.couldNotSave,
    );
  };

  const chooseAccount = (kind: string, ref: string | null, label: string) => {
    setMessage('');
    void done(
      api.setProjectAccount(projectId, kind, ref, label).then((r) => {
        const kinds = (r as { accounts?: Record<string, AccountKind> })?.accounts;
        if (kinds) setAccounts(kinds);
      }),
      T.couldNotSave,
    );
  };

  const switchHome = (on: boolean) => {
    setMessage('');
    void done(
      api.setProjectHome(projectId, on).then((r) => setHome(!!(r as { enabled?: boolean })?.enabled)),
      T.couldNotSave,
    );
  };

  // The change shows at once and the ids sent come from the list as shown, so a second quick click
  // keeps the first; a failure goes back to what the backend last confirmed.
  const switchConnector = async (id: string, on: boolean) => {
    if (!connectors) return;
    setMessage('');
    const next = connectorsAfter(shownRef.current, id, on);
    showConnectors(connectors.general, next);
    const ids = next.filter((c) => c.on).map((c) => c.id);
    const r = await saveConnectors(() => api.setProjectConnectors(projectId, ids));
    if (r.ok) savedRef.current = (r.value as { connectors?: ProjectConnector[] })?.connectors ?? next;
    if (r.last) showConnectors(connectors.general, savedRef.current);
    setMessage(r.ok ? T.saved : T.couldNotSave);
  };

  const kinds = Object.entries(accounts ?? {}).filter(([, k]) => match(k.label));
  const connectorRows = (connectors?.list ?? []).map((c) => ({ c, m: match(c.name) })).filter((x) => x.m);

  return (
    <ProjectDialog className="modal project-google" label="Websites and stores" onClose={onClose}>
      <small className="settings-eyebrow">{T.sitesEyebrow}</small>
      <h2>{projectName}</h2>
      <p className="settings-copy">{T.sitesIntro}</p>
      <SearchBox value={query} onChange={setQuery} inputRef={searchRef} label={T.searchLabel} placeholder={T.searchPlaceholder} />
      {sitesError ? (
        <p className="connector-detail bad">{sitesError}</p>
      ) : (
        sites &&
        PLATFORMS.filter((id) => sites[id] && match(sites[id].name, T.sitesGroup)).map((id) => {
          const p = sites[id];
          const options = p.options ?? [];
          const chosen = p.chosen ?? null;
          const all = chosen && !options.some((o) => o.id === chosen.ref) ? [{ id: chosen.ref, label: chosen.label }, ...options] : options;
          return (
            <div key={id} className="project-row">
              <label>
                <strong>{`${p.name}${id === 'wordpress' ? ' (and WooCommerce)' : ''}`}</strong>
                <select
                  className="field"
                  value={chosen?.ref ?? ''}
                  disabled={options.length === 0}
                  onChange={(e) => chooseSite(id, all.find((o) => o.id === e.target.value) ?? null)}
                >
                  <option value="">{T.none}</option>
                  {all.map((o) => (
                    <option key={o.id} value={o.id}>
                      {siteLabel(o)}
                    </option>
                  ))}
                </select>
              </label>
              {p.error && <small className="connector-detail bad">{p.error}</small>}
            </div>
          );
        })
      )}
      {kinds.map(([kind, k]) =>
        k.free_text ? (
          <div key={kind} className="project-row">
            <label>
              <strong>{k.label}</strong>
              <input className="field" value={metaAds} placeholder="act_1234567890" onChange={(e) => setMetaAds(e.target.value)} />
            </label>
            <button className="kc-btn kc-dark kc-small" type="button" onClick={() => chooseAccount(kind, metaAds.trim() || null, metaAds.trim())}>
              {T.save}
            </button>
          </div>
        ) : (
          <div key={kind} className="project-row">
            <label>
              <strong>{k.label}</strong>
              <select
                className="field"
                value={k.chosen?.ref ?? ''}
                disabled={(k.options ?? []).length === 0}
                onChange={(e) => {
                  const o = (k.options ?? []).find((x) => x.id === e.target.value);
                  chooseAccount(kind, o?.id ?? null, o?.label ?? '');
                }}
              >
                <option value="">{(k.options ?? []).length ? T.accountFirst : T.notConnected}</option>
                {(k.options ?? []).map((o) => (
                  <option key={o.id} value={o.id}>
                    {o.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
        ),
      )}
      {home !== null && match('Home') && (
        <label className="project-row">
          <span>
            <strong>{T.homeTitle}</strong>
            <br />
            <small className="muted">{T.homeLine}</small>
          </span>
          <input className="kc-check" type="checkbox" checked={home} aria-label={T.homeTitle} onChange={(e) => switchHome(e.target.checked)} />
        </label>
      )}
      {connectors && !connectors.general && (
        <section className="project-connectors" aria-label={T.connectorsTitle}>
          <h3>{T.connectorsTitle}</h3>
          <p className="settings-copy">{T.connectorsLine}</p>
          {connectors.list.length === 0 ? (
            <p className="muted">{T.noConnectors}</p>
          ) : (
            connectorRows.map(({ c, m }) => (
              <label key={c.id} className="project-row">
                <span>
                  <strong>
                    <Highlighted text={c.name} at={m?.highlight ?? null} />
                  </strong>{' '}
                  <small className="muted">{T.tools(c.tools)}</small>
                </span>
                <input className="kc-check" type="checkbox" checked={c.on} aria-label={c.name} onChange={(e) => void switchConnector(c.id, e.target.checked)} />
              </label>
            ))
          )}
        </section>
      )}
      <ProjectFooter message={message} onClose={onClose} />
    </ProjectDialog>
  );
}
