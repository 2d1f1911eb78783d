// The WordPress and Shopify cards: the user's sites and stores, what Korvi may do there by itself
// and what it asks first, a test and a disconnect per site, and the form that adds one.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { StatusPill } from '../catalog/ConnectorCard';
import { plainError, withNotice } from '../kit/notices';
import { type SiteConnection, asConnections, siteFacts } from './address';
import { ShopifyForm, type SiteFormProps, WordPressForm } from './SiteForms';
import { SITES_TEXT as T, countPill } from './texts';
import './sites.css';

type Platform = 'wordpress' | 'shopify';

function SiteRow({ site, onTest, onDisconnect }: { site: SiteConnection; onTest: () => void; onDisconnect: () => void }) {
  return (
    <div className={`site-row ${site.status ?? ''}`}>
      <strong>{site.label}</strong>
      <small className="muted">{[site.url, siteFacts(site)].filter(Boolean).join(' · ')}</small>
      {site.detail && <p className={site.status === 'error' ? 'connector-detail bad' : 'connector-detail muted'}>{site.detail}</p>}
      {site.info?.woocommerce_error && <p className="connector-detail bad">{site.info.woocommerce_error}</p>}
      <div className="connector-actions">
        <button type="button" className="card-button" onClick={onTest}>
          {T.test}
        </button>
        <button type="button" className="link-button danger" onClick={onDisconnect}>
          {T.disconnect}
        </button>
      </div>
    </div>
  );
}

function SiteCard({ platform, sites, form, onTest, onDisconnect }: {
  platform: Platform;
  sites: SiteConnection[];
  form: SiteFormProps;
  onTest: (site: SiteConnection) => void;
  onDisconnect: (site: SiteConnection) => void;
}) {
  const t = T[platform];
  const connected = sites.some((s) => s.status === 'connected');
  const lists: [string, string[]][] = [
    [T.runsByItself, t.byItself],
    [T.asksYouFirst, t.asksFirst],
  ];
  return (
    <section className="connector-card site-card">
      <div className="connector-head">
        <strong>{t.head}</strong>
        <StatusPill label={sites.length ? countPill(sites.length, t.one, t.many) : T.notConnected} tone={connected ? 'ok' : 'muted'} />
      </div>
      <p>{t.description}</p>
      <div className="site-lists">
        {lists.map(([title, items]) => (
          <div key={title}>
            <b>{title}</b>
            <ul>
              {items.map((s) => (
                <li key={s}>{s}</li>
              ))}
            </ul>
          </div>
        ))}
      </div>
      {sites.map((s) => (
        <SiteRow key={s.id} site={s} onTest={() => onTest(s)} onDisconnect={() => onDisconnect(s)} />
      ))}
      {platform === 'wordpress' ? <WordPressForm {...form} /> : <ShopifyForm {...form} />}
    </section>
  );
}

export function SitesSection() {
  const [sites, setSites] = useState<SiteConnection[] | null>(null);
  const [error, setError] = useState('');
  const confirm = useConfirm();
  const load = useCallback(() => {
    api.sites().then(
      (r) => setSites(asConnections(r)),
      (err) => setError(plainError(err)),
    );
  }, []);
  useEffect(load, [load]);

  if (!sites) return null;
  const form: SiteFormProps = {
    onDone: () => {
      setError('');
      load();
    },
    onError: (err) => setError(plainError(err)),
  };
  const test = (site: SiteConnection) =>
    api.testSite(site.id).then(
      () => load(),
      (err) => setError(plainError(err)),
    );
  const disconnect = async (site: SiteConnection) => {
    const label = site.label ?? '';
    const yes = await confirm({ title: T.disconnectTitle(label), body: T.disconnectBody, confirmLabel: 'Disconnect', danger: true });
    if (!yes) return;
    await withNotice(api.disconnectSite(site.id), T.disconnected(label), T.couldntDisconnect);
    load();
  };
  return (
    <div className="sites-section">
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      <div className="connector-grid">
        {(['wordpress', 'shopify'] as const).map((p) => (
          <SiteCard
            key={p}
            platform={p}
            sites={sites.filter((s) => s.platform === p)}
            form={form}
            onTest={(s) => void test(s)}
            onDisconnect={(s) => void disconnect(s)}
          />
        ))}
      </div>
    </div>
  );
}
