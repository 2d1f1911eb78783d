// Publishing a session's site on the hosting service: the live site, or a name form that checks
// the name as it is typed and asks whether it is free.

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { copyText, openLink } from '../../core/bridge';
import { defaultSiteName, siteNameProblem, SITE_NAME_MAX, webLink } from './siteName';
import { CODING_TEXT as T, HOSTING_DOMAIN } from './texts';

interface Site {
  id: string;
  address: string;
  status: string;
}

type Availability = { state: 'idle' | 'asking' | 'unknown' } | { state: 'free' } | { state: 'taken'; reason: string };

const withoutScheme = (address: string) => address.replace(/^https?:\/\//, '');

export function PublishPanel({ taskId, title }: { taskId: string; title: string }) {
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [site, setSite] = useState<Site | null>(null);
  const [changed, setChanged] = useState(false);
  const [form, setForm] = useState(false);
  const [name, setName] = useState(() => defaultSiteName(title));
  const [free, setFree] = useState<Availability>({ state: 'idle' });
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    let live = true;
    api
      .codingHosting(taskId)
      .then((r) => {
        if (!live) return;
        const reply = r as { site?: Site | null; changed?: boolean };
        setSite(reply?.site ?? null);
        setChanged(reply?.changed === true);
      })
      .catch(() => live && setLoadFailed(true))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [taskId]);

  const nameProblem = siteNameProblem(name);
  useEffect(() => {
    if (!form || nameProblem) return undefined;
    let live = true;
    setFree({ state: 'asking' });
    const timer = setTimeout(() => {
      api
        .hostingCheckName(name)
        .then((r) => {
          const reply = r as { ok?: boolean; reason?: string };
          if (live) setFree(reply?.ok ? { state: 'free' } : { state: 'taken', reason: reply?.reason || T.notFree });
        })
        .catch(() => live && setFree({ state: 'unknown' }));
    }, 350);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [form, name, nameProblem]);

  const publish = async (chosen: string) => {
    setBusy(true);
    setProblem('');
    try {
      const reply = (await api.codingHostingPublish(taskId, chosen)) as Site;
      setSite(reply);
      setChanged(false);
      setForm(false);
    } catch (err) {
      setProblem(errorText(err, T.publishFailed));
    } finally {
      setBusy(false);
    }
  };

  if (loading) return <p className="coding-publish">{T.checkingPublishing}</p>;
  if (loadFailed) return <p className="coding-publish">{T.publishingFailedLoad}</p>;
  const address = `${name}.${HOSTING_DOMAIN}`;
  if (site) {
    const link = webLink(site.address) ?? webLink(`https://${site.address}`);
    return (
      <div className="coding-publish" data-testid="publish-live">
        <span className="coding-live">{T.live}</span>{' '}
        <button type="button" className="link-btn" disabled={!link} onClick={() => link && void openLink(link)}>
          {withoutScheme(site.address)}
        </button>
        <button
          type="button"
          className="btn"
          onClick={() =>
            void copyText(site.address).then((ok) => {
              if (!ok) return;
              setCopied(true);
              setTimeout(() => setCopied(false), 1500);
            })
          }
        >
          {copied ? T.copied : T.copy}
        </button>
        <button type="button" className="btn" disabled={!link} onClick={() => link && void openLink(link)}>
          {T.open}
        </button>
        {changed && (
          <button type="button" className="btn primary" disabled={busy} onClick={() => void publish('')}>
            {busy ? T.publishing : T.republish}
          </button>
        )}
        {problem && <p className="coding-message">{problem}</p>}
      </div>
    );
  }
  if (!form)
    return (
      <div className="coding-publish">
        <button type="button" className="btn primary" onClick={() => setForm(true)}>
          {T.publishOpen}
        </button>
      </div>
    );
  const status = nameProblem
    ? nameProblem
    : free.state === 'asking'
      ? T.checkingFree
      : free.state === 'taken'
        ? free.reason
        : free.state === 'free'
          ? T.isFree(address)
          : '';
  return (
    <form
      className="coding-publish"
      onSubmit={(e) => {
        e.preventDefault();
      }}
    >
      <label>
        {T.nameYourSite}
        <span className="coding-site-name">
          <input className="field" value={name} maxLength={SITE_NAME_MAX} onChange={(e) => setName(e.target.value.toLowerCase().slice(0, SITE_NAME_MAX))} />.{HOSTING_DOMAIN}
        </span>
      </label>
      <p className="coding-message" role="status">
        {status}
      </p>
      <p className="coding-note">{T.privateUntilPublish}</p>
      <button
        type="button"
        className="btn primary"
        disabled={!!nameProblem || free.state === 'asking' || free.state === 'taken' || busy}
        onClick={() => void publish(name)}
      >
        {busy ? T.publishing : T.publishTo(address)}
      </button>
      <button type="button" className="btn" onClick={() => setForm(false)}>
        {T.cancel}
      </button>
      {problem && <p className="coding-message">{problem}</p>}
    </form>
  );
}
