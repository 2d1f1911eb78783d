// The Connectors tab: search, the catalog of every service, and the cards of the built-in ones.
// Sections of other connector families are lent in by the app through `sections`.

import { AlertTriangle } from 'lucide-react';
import { type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { anyConnecting } from '../../core/helpers';
import { ConnectorToast } from '../kit/NoticeViews';
import { connectorsChanged, plainError } from '../kit/notices';
import { ConnectorSearch } from '../search/ConnectorSearch';
import { CustomConnectorDialog } from '../custom/CustomConnectorDialog';
import { CustomSection } from '../custom/CustomSection';
import '../custom/custom.css';
import { type CustomApi, type McpServerRecord, isCustomApi } from '../custom/types';
import { CuratedSection } from '../curated/CuratedSection';
import { RestServicesSection } from '../rest/RestServicesSection';
import { GoogleCard } from '../google/GoogleCard';
import { SitesSection } from '../sites/SitesSection';
import { SocialAccountsSection } from '../social/SocialAccountsSection';
import { MessagingSection } from '../messaging/MessagingSection';
import { HomeConnectionsSection } from '../home/HomeConnectionsSection';
import { connectorNameMatch } from '../search/names';
import { ConnectDialog } from './ConnectDialog';
import { ConnectorCard } from './ConnectorCard';
import { ConnectorOverview } from './ConnectorOverview';
import { ModelServerCard } from './ModelServerCard';
import { MarksContext, marksFrom } from './marks';
import { CATALOG_TEXT } from './texts';
import { type ApiConnector, type ConnectorsList, type OverviewItem, asConnectorsList, overviewItems } from './types';

export const ADD_CUSTOM_CONNECTOR_EVENT = 'korvi:add-custom-connector';
const POLL_MS = 1500;
const FLASH_MS = 1800;

export type FamilySection = 'apple' | 'social' | 'rest' | 'sites' | 'home' | 'curated' | 'custom';

const FAMILY_TITLES: Record<FamilySection, string> = {
  apple: 'Apple apps',
  social: 'Social accounts and messaging',
  rest: 'Services with their own sign-in',
  sites: 'Google, WordPress and Shopify',
  home: 'Home',
  curated: 'More services and Email',
  custom: 'Your custom connectors',
};

/** Wix's official MCP server: a server there that is connected counts as a Wix connection. */
const WIX_MCP_HOST = 'mcp.wix.com';

export function isWixConnected(list: ConnectorsList | null): boolean {
  if (!list) return false;
  if (list.api.some((c) => c.id === 'wix' && c.status === 'connected')) return true;
  return (list.mcp as McpServerRecord[]).some((m) => {
    if (m.status !== 'connected' || typeof m.url !== 'string') return false;
    try {
      return new URL(m.url).host === WIX_MCP_HOST;
    } catch {
      return false;
    }
  });
}

export function findConnectorCard(root: ParentNode, name: string): HTMLElement | null {
  for (const el of root.querySelectorAll<HTMLElement>('section.connector-card, .connector-card, .apple-card')) {
    const strong = el.querySelector('strong');
    if (strong && connectorNameMatch(strong.textContent ?? '', name)) return el;
  }
  return null;
}

export function flashConnectorCard(root: ParentNode, name: string): boolean {
  const el = findConnectorCard(root, name);
  if (!el) return false;
  el.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  el.classList.add('card-flash');
  setTimeout(() => el.classList.remove('card-flash'), FLASH_MS);
  return true;
}

function Later({ title }: { title: string }) {
  return (
    <section className="connector-family later">
      <h3>{title}</h3>
      <p className="settings-copy settings-later">{CATALOG_TEXT.laterSection}</p>
    </section>
  );
}

export interface ConnectorsPageProps {
  /** The connection hints card; it is handed the page's way to open a key dialog by name. */
  hints?: (onKeyConnect: (name: string) => boolean) => ReactNode;
  sections?: Partial<Record<FamilySection, ReactNode>>;
}

// Families the connectors feature draws itself; the app may still lend others.
const OWN_SECTIONS: Partial<Record<FamilySection, ReactNode>> = {
  social: (
    <>
      <SocialAccountsSection />
      <MessagingSection />
    </>
  ),
  rest: <RestServicesSection />,
  sites: (
    <>
      <GoogleCard />
      <SitesSection />
    </>
  ),
  home: <HomeConnectionsSection />,
  curated: <CuratedSection />,
};

export function ConnectorsPage({ hints, sections = {} }: ConnectorsPageProps) {
  const [list, setList] = useState<ConnectorsList | null>(null);
  const [custom, setCustom] = useState<{ count?: number; max?: number; connectors?: unknown[] } | null>(null);
  const [customFor, setCustomFor] = useState<string | null>(null);
  const [loadError, setLoadError] = useState('');
  const [pageError, setPageError] = useState('');
  const [dialogFor, setDialogFor] = useState<ApiConnector | null>(null);
  const [searching, setSearching] = useState(false);
  const [items, setItems] = useState<OverviewItem[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);
  const shown = useRef(false);
  shown.current = list !== null;

  const load = useCallback(async () => {
    api.customConnectors().then((r: unknown) => setCustom((r ?? {}) as never), () => {});
    try {
      setList(asConnectorsList(await api.connectors()));
      setLoadError('');
    } catch (err) {
      // With a list on screen the last one stays and the failure is one line above it.
      if (shown.current) setPageError(plainError(err));
      else setLoadError(plainError(err));
    }
  }, []);

  useEffect(() => {
    api.setDeveloperMode(false).catch(() => {});
    void load();
  }, [load]);

  const connecting = anyConnecting(list);
  useEffect(() => {
    if (!connecting) return;
    const t = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(t);
  }, [connecting, load]);

  // Once per page life, as soon as Wix is connected, its sites are fetched again so the signed-in
  // lines can name them.
  const wixConnected = isWixConnected(list);
  const wixRefreshed = useRef(false);
  useEffect(() => {
    if (!wixConnected || wixRefreshed.current) return;
    wixRefreshed.current = true;
    api
      .refreshWixSites()
      .then(() => api.connectorsOverview())
      .then((o: unknown) => setItems(overviewItems(o as never)), () => {});
  }, [wixConnected]);

  const addCustom = useCallback((name: string) => setCustomFor(name), []);
  useEffect(() => {
    const open = () => addCustom('');
    window.addEventListener(ADD_CUSTOM_CONNECTOR_EVENT, open);
    return () => window.removeEventListener(ADD_CUSTOM_CONNECTOR_EVENT, open);
  }, [addCustom]);

  const onKeyConnect = useCallback(
    (name: string) => {
      const hit = list?.api.find((c) => c.available !== false && !c.mcp && connectorNameMatch(c.name, name));
      if (!hit) return false;
      setDialogFor(hit);
      return true;
    },
    [list],
  );

  const replace = useCallback((record: ApiConnector) => {
    setList((cur) => (cur ? { ...cur, api: cur.api.map((c) => (c.id === record.id ? { ...c, ...record } : c)) } : cur));
  }, []);

  const replaceServer = useCallback((record: McpServerRecord) => {
    setList((cur) => {
      if (!cur) return cur;
      const known = cur.mcp.some((m) => m.id === record.id);
      return { ...cur, mcp: known ? cur.mcp.map((m) => (m.id === record.id ? { ...m, ...record } : m)) : [...cur.mcp, record] };
    });
  }, []);

  const replaceApi = useCallback((record: CustomApi) => {
    setCustom((cur) => (cur ? { ...cur, connectors: (cur.connectors ?? []).map((c) => (isCustomApi(c) && c.id === record.id ? record : c)) } : cur));
  }, []);

  const guard = useCallback(async (action: () => Promise<unknown>) => {
    setPageError('');
    try {
      await action();
    } catch (err) {
      setPageError(plainError(err));
    }
  }, []);

  const marks = useMemo(() => marksFrom(items), [items]);

  if (!list) {
    if (loadError) {
      return (
        <div className="connectors" role="alert">
          <AlertTriangle size={14} aria-hidden="true" />
          {CATALOG_TEXT.engine}
          {loadError}
          <button
            type="button"
            className="link-button"
            onClick={() => {
              setLoadError('');
              void load();
            }}
          >
            {' Try again'}
          </button>
        </div>
      );
    }
    return <p className="settings-copy">{CATALOG_TEXT.loading}</p>;
  }

  const family = (key: FamilySection) => sections[key] ?? OWN_SECTIONS[key] ?? <Later title={FAMILY_TITLES[key]} />;
  const servers = (list.mcp as McpServerRecord[]).filter((m) => !m.managed);
  const apis = (custom?.connectors ?? []).filter(isCustomApi);
  return (
    <MarksContext.Provider value={marks}>
      <div className="connectors" ref={rootRef}>
        <p className="settings-copy">{CATALOG_TEXT.intro}</p>
        <p className="settings-copy">{CATALOG_TEXT.devices}</p>
        {hints?.(onKeyConnect)}
        {pageError && (
          <p className="connector-detail bad" role="alert">
            {pageError}
          </p>
        )}
        <ConnectorToast />
        <ConnectorSearch onActive={setSearching} onAddCustom={addCustom} />
        {!searching && (
          <>
            <ConnectorOverview onKeyConnect={onKeyConnect} onItems={setItems} flashCard={(name) => !!rootRef.current && flashConnectorCard(rootRef.current, name)} />
            {family('apple')}
            {family('social')}
            {family('rest')}
            {family('sites')}
            {family('home')}
            {family('curated')}
            <div className="connector-grid">
              {list.api.map((c) => (
                <ConnectorCard key={c.id} connector={c} onChange={replace} guard={guard} onConnect={() => setDialogFor(c)} />
              ))}
              <ModelServerCard />
            </div>
            <h3 id="custom-connectors">{CATALOG_TEXT.customHeading}</h3>
            <button type="button" className="card-button" onClick={() => addCustom('')}>
              {CATALOG_TEXT.customAdd}
            </button>
            <p className="settings-copy">
              {CATALOG_TEXT.customIntro}
              {custom && typeof custom.count === 'number' && typeof custom.max === 'number' && ` ${custom.count} of ${custom.max} used.`}
            </p>
            {sections.custom ?? <CustomSection servers={servers} apis={apis} onServer={replaceServer} onApi={replaceApi} guard={guard} reload={() => void load()} />}
            {!sections.custom && servers.length === 0 && apis.length === 0 && <p className="settings-copy">{CATALOG_TEXT.noCustom}</p>}
          </>
        )}
        {customFor !== null && (
          <CustomConnectorDialog
            initialName={customFor}
            onClose={() => setCustomFor(null)}
            onAdded={() => {
              setCustomFor(null);
              void load();
            }}
          />
        )}
        {dialogFor && (
          <ConnectDialog
            connector={dialogFor}
            onClose={() => setDialogFor(null)}
            onDone={(record) => {
              replace(record);
              setDialogFor(null);
              // The overview and the other sections count connections of their own.
              connectorsChanged();
            }}
          />
        )}
      </div>
    </MarksContext.Provider>
  );
}
