// How the cloud account signs in: Google, and a password as a second way in.

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { PasswordField } from './PasswordField';
import { MIN_PASSWORD } from './rules';
import { METHODS_TEXT as T, SECURITY_TEXT } from './texts';

interface Methods {
  google?: boolean;
  has_password?: boolean;
}

export function SigninMethodsPanel() {
  const confirm = useConfirm();
  const [methods, setMethods] = useState<Methods | null>(null);
  const [editing, setEditing] = useState(false);
  const [password, setPassword] = useState('');
  const [saving, setSaving] = useState(false);
  const [note, setNote] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    api.signinMethods<Methods>().then((m) => live && setMethods(m), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, []);

  if (!methods?.google) return null;

  const savePassword = async () => {
    setNote('');
    setError('');
    if ([...password].length < MIN_PASSWORD) return setError(SECURITY_TEXT.tooShort);
    setSaving(true);
    try {
      setMethods(await api.setSigninPassword<Methods>(password));
      setPassword('');
      setEditing(false);
      setNote(T.saved);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const unlink = async () => {
    setNote('');
    setError('');
    if (!(await confirm({ title: T.unlinkTitle, body: T.unlinkBody, confirmLabel: T.unlink }))) return;
    try {
      setMethods(await api.unlinkGoogle<Methods>());
      setNote(T.unlinked);
    } catch (e) {
      setError(errorText(e));
    }
  };

  return (
    <section className="settings-subpanel" aria-label={T.section}>
      <strong>{T.withGoogle}</strong>
      {methods.has_password ? (
        <div className="settings-row">
          <p className="settings-detail">{T.hasPassword}</p>
          <button type="button" className="secondary-button" onClick={() => void unlink()}>
            {T.unlink}
          </button>
        </div>
      ) : (
        <>
          <p className="settings-detail">{T.googleOnly}</p>
          {editing ? (
            <div className="account-actions">
              <PasswordField label={T.newPassword} value={password} onChange={setPassword} autoComplete="new-password" />
              <button type="button" className="primary-button" disabled={saving || !password} onClick={() => void savePassword()}>
                {saving ? T.saving : T.save}
              </button>
              <button
                type="button"
                className="secondary-button"
                onClick={() => {
                  setEditing(false);
                  setPassword('');
                }}
              >
                Cancel
              </button>
            </div>
          ) : (
            <button type="button" className="secondary-button" onClick={() => setEditing(true)}>
              {T.setPassword}
            </button>
          )}
          <p className="settings-detail">{T.unlinkLater}</p>
        </>
      )}
      {note && <p role="status">{note}</p>}
      {error && (
        <p className="web-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
