// The Home Assistant and Honeywell Home forms: each closed to one button until the user opens it.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { openWebLink, plainError } from '../kit/notices';
import { SIGN_IN_WAITS, useSignInWait } from '../kit/signInWait';
import { connectedText, disabledReason, signInNotFinished, waitingForSignIn } from '../kit/texts';
import { HOME_TEXT, resideoCallback } from './texts';
import type { HomeView } from './types';

export interface FormProps {
  onError: (line: string) => void;
  say: (line: string) => void;
  sayBad: (line: string) => void;
  reload: () => Promise<HomeView | null>;
}

export function HomeAssistantForm({ onError, say, reload }: FormProps) {
  const [open, setOpen] = useState(false);
  const [url, setUrl] = useState<string>(HOME_TEXT.haDefaultAddress);
  const [token, setToken] = useState('');
  const [busy, setBusy] = useState(false);
  if (!open) {
    return (
      <button type="button" className="primary-button" onClick={() => setOpen(true)}>
        {HOME_TEXT.haOpen}
      </button>
    );
  }
  const blank = !url.trim() || !token.trim();
  const save = async () => {
    setBusy(true);
    onError('');
    try {
      const r = (await api.connectHomeAssistant(url.trim(), token.trim())) as { detail?: unknown } | null;
      setToken('');
      setOpen(false);
      say(connectedText(HOME_TEXT.haName, typeof r?.detail === 'string' ? r.detail : undefined));
      void reload();
    } catch (err) {
      onError(plainError(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="site-form">
      <ol>
        {HOME_TEXT.haSteps.map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
      <label>
        {HOME_TEXT.haAddress}
        <input className="field" value={url} onChange={(e) => setUrl(e.target.value)} />
      </label>
      <label>
        {HOME_TEXT.haToken}
        <input className="field" type="password" value={token} onChange={(e) => setToken(e.target.value)} />
      </label>
      <button type="button" className="primary-button" disabled={busy || blank} onClick={() => void save()}>
        {busy ? HOME_TEXT.checking : HOME_TEXT.haSave}
      </button>
      <WhyNote when={blank && !busy}>{disabledReason('fields', 'the address and the token')}</WhyNote>
    </div>
  );
}

export function HoneywellForm({ view, onError, say, sayBad, reload }: FormProps & { view: HomeView }) {
  const [open, setOpen] = useState(false);
  const [key, setKey] = useState('');
  const [secret, setSecret] = useState('');
  const wait = useSignInWait({
    pace: SIGN_IN_WAITS.honeywell,
    check: async () => !!(await reload())?.connections.some((c) => c.platform === 'resideo'),
    onTimeout: () => sayBad(signInNotFinished),
  });
  const signIn = async () => {
    onError('');
    try {
      const r = (await api.resideoConnect()) as { auth_url?: unknown } | null;
      if (openWebLink(r?.auth_url, onError)) {
        say(waitingForSignIn(HOME_TEXT.resideoName));
        wait.start('resideo');
      }
    } catch (err) {
      onError(plainError(err));
    }
  };
  const saveKeys = async () => {
    onError('');
    try {
      await api.setResideoClient(key.trim(), secret.trim());
      setSecret('');
      await reload();
      await signIn();
    } catch (err) {
      onError(plainError(err));
    }
  };
  if (!open) {
    return (
      <button type="button" className="primary-button" onClick={() => setOpen(true)}>
        {HOME_TEXT.resideoOpen}
      </button>
    );
  }
  const blank = !key.trim() || !secret.trim();
  return (
    <div className="site-form">
      <ol>
        <li>{HOME_TEXT.resideoIntro}</li>
        <li>{HOME_TEXT.resideoSignUp}</li>
        <li>{resideoCallback(view.resideo_redirect ?? '')}</li>
        <li>{HOME_TEXT.resideoCopy}</li>
      </ol>
      {view.resideo_configured ? (
        <button type="button" className="primary-button" onClick={() => void signIn()}>
          {HOME_TEXT.resideoSignIn}
        </button>
      ) : (
        <>
          <label>
            {HOME_TEXT.resideoKey}
            <input className="field" value={key} onChange={(e) => setKey(e.target.value)} />
          </label>
          <label>
            {HOME_TEXT.resideoSecret}
            <input className="field" type="password" value={secret} onChange={(e) => setSecret(e.target.value)} />
          </label>
          <button type="button" className="primary-button" disabled={blank} onClick={() => void saveKeys()}>
            {HOME_TEXT.resideoSave}
          </button>
          <WhyNote when={blank}>{disabledReason('app', 'the Consumer Key and the Consumer Secret')}</WhyNote>
        </>
      )}
    </div>
  );
}
