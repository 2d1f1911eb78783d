// Which Google account one project uses, and which of its properties: the account saves at once,
// the product choices wait for Save.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { plainError } from '../kit/notices';
import { ProjectDialog, type ProjectDialogProps, ProjectFooter } from './ProjectDialog';
import { PROJECT_TEXT as T } from './texts';

type Choices = Record<string, string | null>;
interface GoogleView {
  is_general?: boolean;
  accounts?: { id: string; email: string; is_default?: boolean; status?: string }[];
  settings?: Choices;
  effective_account?: { email: string; products?: string[] } | null;
  options?: Record<string, { id: string; label: string }[]>;
  errors?: Record<string, string>;
}

export const googleProjectFields = [
  { field: 'ga_property', product: 'analytics', label: 'Analytics property' },
  { field: 'sc_site', product: 'search_console', label: 'Search Console site' },
  { field: 'gbp_location', product: 'business_profile', label: 'Business Profile location' },
  { field: 'yt_channel', product: 'youtube', label: 'YouTube channel' },
  { field: 'ads_customer_id', product: 'ads', label: 'Google Ads account' },
] as const;

/** The product fields shown: only those whose product the account in use has. */
export const fieldsFor = (products: readonly string[] | undefined) => googleProjectFields.filter((f) => (products ?? []).includes(f.product));

export function ProjectGoogleDialog({ projectId, projectName, onClose }: ProjectDialogProps) {
  const [view, setView] = useState<GoogleView | null>(null);
  const [choices, setChoices] = useState<Choices>({});
  const [message, setMessage] = useState('');

  const load = useCallback(
    () =>
      api.projectGoogle(projectId).then((r) => {
        const v = (r ?? {}) as GoogleView;
        setView(v);
        setChoices(v.settings ?? {});
      }),
    [projectId],
  );
  useEffect(() => {
    load().catch(() => {});
  }, [load]);

  const save = (next: Choices) => {
    setMessage('');
    api
      .setProjectGoogle(projectId, next)
      .then(load)
      .then(
        () => setMessage(T.saved),
        (e) => setMessage(plainError(e) || T.couldNotSave),
      );
  };

  const accounts = view?.accounts ?? [];
  const effective = view?.effective_account ?? null;
  const set = (field: string, value: string) => setChoices((c) => ({ ...c, [field]: value || null }));

  return (
    <ProjectDialog className="modal project-google" label="Google settings" onClose={onClose}>
      <small className="settings-eyebrow">{T.googleEyebrow}</small>
      <h2>{projectName}</h2>
      {view === null ? (
        <p className="muted">{T.loading}</p>
      ) : (
        <>
          <p className="settings-copy">{T.googleIntro(!!view.is_general)}</p>
          {accounts.length === 0 ? (
            <p className="muted">{T.googleFirst}</p>
          ) : (
            <>
              <label className="project-row">
                <strong>{T.account}</strong>
                <select
                  className="field"
                  value={choices.account_id ?? ''}
                  onChange={(e) => {
                    const next = { ...choices, account_id: e.target.value || null };
                    setChoices(next);
                    save(next);
                  }}
                >
                  <option value="">{view.is_general ? T.defaultAccount : T.none}</option>
                  {accounts.map((a) => (
                    <option key={a.id} value={a.id}>
                      {T.accountOption(a.email, !!a.is_default, a.status === undefined || a.status === 'connected')}
                    </option>
                  ))}
                </select>
              </label>
              {effective && (
                <>
                  <p>
                    Using <strong>{effective.email}</strong>.
                  </p>
                  {fieldsFor(effective.products).map((f) => {
                    const options = view.options?.[f.field] ?? [];
                    const current = choices[f.field];
                    return (
                      <div key={f.field} className="project-row">
                        <label>
                          <strong>{f.label}</strong>
                          <select className="field" value={current ?? ''} onChange={(e) => set(f.field, e.target.value)}>
                            <option value="">{T.notChosen}</option>
                            {current && !options.some((o) => o.id === current) && <option value={current}>{current}</option>}
                            {options.map((o) => (
                              <option key={o.id} value={o.id}>
                                {o.label}
                              </option>
                            ))}
                          </select>
                        </label>
                        {view.errors?.[f.product] && <small className="connector-detail bad">{view.errors[f.product]}</small>}
                      </div>
                    );
                  })}
                  {(effective.products ?? []).includes('ads') && (
                    <label className="project-row">
                      <strong>{T.adsManager}</strong>
                      <input
                        className="field"
                        value={choices.ads_login_customer_id ?? ''}
                        placeholder="123-456-7890"
                        onChange={(e) => set('ads_login_customer_id', e.target.value)}
                      />
                    </label>
                  )}
                </>
              )}
            </>
          )}
        </>
      )}
      <ProjectFooter message={message} onClose={onClose}>
        <button type="button" className="primary-button" disabled={view === null} onClick={() => save(choices)}>
          {T.save}
        </button>
      </ProjectFooter>
    </ProjectDialog>
  );
}
