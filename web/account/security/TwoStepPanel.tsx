// Two-step sign-in: set it up with an authenticator app, keep backup codes, or turn it off.

import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { CopyButton } from './CopyButton';
import { PasswordField } from './PasswordField';
import { sixDigits } from './rules';
import { TWO_STEP_TEXT as T } from './texts';

interface Status {
  signed_in?: boolean;
  available?: boolean;
  enabled?: boolean;
  backup_left?: number;
}

type View = 'idle' | 'setup' | 'codes' | 'new-codes' | 'turn-off';

function BackupCodes({ codes, onDone }: { codes: string[]; onDone: () => void }) {
  return (
    <div className="two-step-codes">
      <strong>{T.codesTitle}</strong>
      <p className="settings-detail">{T.codesIntro}</p>
      <ul className="backup-codes">
        {codes.map((c) => (
          <li key={c}>
            <code>{c}</code>
          </li>
        ))}
      </ul>
      <CopyButton text={codes.join('\n')} label={T.copyCodes} />
      <button type="button" className="primary-button" onClick={onDone}>
        {T.savedThem}
      </button>
    </div>
  );
}

function CodeInput({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="two-step-code">
      {label}
      <input className="field" type="text" inputMode="numeric" autoComplete="one-time-code" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function TwoStepPanel() {
  const [status, setStatus] = useState<Status | null>(null);
  const [view, setView] = useState<View>('idle');
  const [setup, setSetup] = useState<{ qr_svg: string; secret: string } | null>(null);
  const [codes, setCodes] = useState<string[]>([]);
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState('');
  const [error, setError] = useState('');

  const load = useCallback(() => api.twoStepStatus<Status>().then(setStatus, () => setStatus(null)), []);
  useEffect(() => void load(), [load]);

  if (!status || status.signed_in === false) return null;

  const reset = () => {
    setCode('');
    setPassword('');
    setError('');
    setView('idle');
  };
  const call = async (work: () => Promise<void>) => {
    setBusy(true);
    setError('');
    setNote('');
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const showCodes = (list: unknown) => {
    setCodes(Array.isArray(list) ? list.map(String) : []);
    setCode('');
    setPassword('');
    setView('codes');
    void load();
  };

  const start = () =>
    call(async () => {
      const r = await api.twoStepStart<{ qr_svg?: string; secret?: string }>();
      setSetup({ qr_svg: String(r?.qr_svg ?? ''), secret: String(r?.secret ?? '') });
      setView('setup');
    });
  const confirmSetup = () => {
    const six = sixDigits(code);
    if (!six) return setError(T.typeSix);
    return call(async () => {
      const r = await api.twoStepConfirm<{ backup_codes?: unknown }>(six);
      setSetup(null);
      showCodes(r?.backup_codes);
    });
  };
  const makeCodes = () =>
    call(async () => {
      const r = await api.twoStepBackupCodes<{ backup_codes?: unknown }>(code.trim());
      showCodes(r?.backup_codes);
    });
  const turnOff = () => {
    if (!password || !code.trim()) return setError(T.typeBoth);
    return call(async () => {
      await api.twoStepDisable(password, code.trim());
      reset();
      setNote(T.nowOff);
      void load();
    });
  };

  const cancel = (
    <button type="button" className="secondary-button" disabled={busy} onClick={reset}>
      {T.cancel}
    </button>
  );
  const n = Number(status.backup_left ?? 0);

  let body;
  if (!status.available) body = <p className="settings-detail">{T.unavailable}</p>;
  else if (view === 'codes')
    body = (
      <BackupCodes
        codes={codes}
        onDone={() => {
          setCodes([]);
          setView('idle');
          setNote(T.nowOn);
        }}
      />
    );
  else if (view === 'setup' && setup)
    body = (
      <div className="two-step-setup">
        <p className="settings-detail">{T.scan}</p>
        <img alt={T.qrAlt} width={180} height={180} src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(setup.qr_svg)}`} />
        <p>
          {T.secret}: <code>{setup.secret}</code> <CopyButton text={setup.secret} label={T.copy} />
        </p>
        <CodeInput label={T.codeFromApp} value={code} onChange={setCode} />
        <button type="button" className="primary-button" disabled={busy || !code.trim()} onClick={() => void confirmSetup()}>
          {T.turnOn}
        </button>
        {cancel}
      </div>
    );
  else if (view === 'new-codes')
    body = (
      <div className="two-step-form">
        <p className="settings-detail">{T.newCodesNote}</p>
        <CodeInput label={T.code} value={code} onChange={setCode} />
        <button type="button" className="primary-button" disabled={busy || !code.trim()} onClick={() => void makeCodes()}>
          {T.makeCodes}
        </button>
        {cancel}
      </div>
    );
  else if (view === 'turn-off')
    body = (
      <div className="two-step-form">
        <p className="settings-detail">{T.turnOffNote}</p>
        <PasswordField label={T.password} value={password} onChange={setPassword} autoComplete="current-password" />
        <CodeInput label={T.code} value={code} onChange={setCode} />
        <button type="button" className="primary-button" disabled={busy} onClick={() => void turnOff()}>
          {T.turnOff}
        </button>
        {cancel}
      </div>
    );
  else if (status.enabled)
    body = (
      <>
        <p>{`Two-step sign-in is on. You have ${n} backup ${n === 1 ? 'code' : 'codes'} left.`}</p>
        <button type="button" className="secondary-button" disabled={busy} onClick={() => setView('new-codes')}>
          {T.newCodes}
        </button>
        <button type="button" className="secondary-button" disabled={busy} onClick={() => setView('turn-off')}>
          {T.turnOffStart}
        </button>
      </>
    );
  else
    body = (
      <>
        <p>{T.off}</p>
        <button type="button" className="primary-button" disabled={busy} onClick={() => void start()}>
          {T.turnOnStart}
        </button>
      </>
    );

  return (
    <section className="settings-subpanel" data-testid="two-step" aria-label={T.title}>
      <h4>{T.title}</h4>
      <p className="settings-detail">{T.intro}</p>
      {body}
      {note && view === 'idle' && <p role="status">{note}</p>}
      {error && (
        <p className="web-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
