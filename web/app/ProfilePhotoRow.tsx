// The profile-photo row of the account settings: choose, preview cropped to a circle, save to the
// places allowed, or remove.

import { useEffect, useRef, useState } from 'react';
import type { Api } from '../core/apiTable';
import { profilePhoto, useProfilePhoto } from '../core/storesPhoto';
import { UserBadge } from '../core/ui';
import { PHOTO_TYPES, type PhotoPlace, photoFailure, photoPlaces, photoProblem } from './profilePhoto';

export interface ProfilePhotoRowProps {
  api: Api;
  signedIn?: boolean;
  web?: boolean;
  name?: string;
}

const PLACE_LABELS: Record<PhotoPlace, string> = { account: 'Save to my account', device: 'Keep on this computer only' };

export function ProfilePhotoRow({ api, signedIn, web = false, name }: ProfilePhotoRowProps) {
  const { src } = useProfilePhoto();
  const [known, setKnown] = useState<boolean | undefined>(signedIn);
  const [userName, setUserName] = useState(name);
  const [chosen, setChosen] = useState<{ file: File; url: string } | null>(null);
  const [problem, setProblem] = useState('');
  const [busy, setBusy] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (signedIn !== undefined) return setKnown(signedIn);
    let live = true;
    api.profilePhotoInfo<{ signed_in?: unknown }>().then(
      (info) => live && setKnown(info?.signed_in === true),
      () => live && setKnown(false),
    );
    return () => {
      live = false;
    };
  }, [api, signedIn]);

  useEffect(() => {
    if (name !== undefined) return setUserName(name);
    let live = true;
    api.me<{ display_name?: unknown }>().then(
      (me) => live && typeof me?.display_name === 'string' && setUserName(me.display_name),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api, name]);

  useEffect(() => () => void (chosen && URL.revokeObjectURL(chosen.url)), [chosen]);

  const { places, sentence } = photoPlaces(known === true, web);
  const choose = (file: File | undefined) => {
    setProblem('');
    if (!file) return;
    const why = photoProblem(file);
    if (why) return setProblem(why);
    setChosen({ file, url: URL.createObjectURL(file) });
  };

  const run = async (work: () => Promise<unknown>, general: string) => {
    setBusy(true);
    setProblem('');
    try {
      await work();
    } catch (err) {
      setProblem(photoFailure(err, general));
    } finally {
      setBusy(false);
    }
  };

  const save = (place: PhotoPlace) =>
    run(async () => {
      if (!chosen) return;
      await api.putProfilePhoto(chosen.file, place);
      setChosen(null);
      const store = profilePhoto();
      store.clear();
      await store.refresh(api);
    }, "We couldn't save that photo. Try again.");

  const remove = () =>
    run(async () => {
      await api.deleteProfilePhoto();
      profilePhoto().clear();
    }, "We couldn't remove that photo. Try again.");

  return (
    <section className="profile-photo-row" aria-label="Profile photo" data-testid="profile-photo-row">
      <UserBadge name={userName} size={64} />
      <div className="profile-photo-text">
        <strong>Profile photo</strong>
        <p className="muted">{src ? 'Only you see this.' : 'Add a photo of yourself. Only you will see it.'}</p>
        <div className="profile-photo-actions">
          <button type="button" className="web-button" disabled={busy} onClick={() => picker.current?.click()}>
            {src ? 'Change photo' : 'Choose photo'}
          </button>
          {src && (
            <button type="button" className="web-button" disabled={busy} onClick={() => void remove()}>
              Remove
            </button>
          )}
        </div>
        <input
          ref={picker}
          type="file"
          hidden
          accept={PHOTO_TYPES.join(',')}
          data-testid="profile-photo-input"
          onChange={(e) => {
            choose(e.currentTarget.files?.[0]);
            // Reset, so the same file can be chosen again.
            e.currentTarget.value = '';
          }}
        />
        {chosen && (
          <div role="group" aria-label="Your new photo" className="profile-photo-preview" data-testid="profile-photo-preview">
            <img src={chosen.url} alt="Your new profile photo, cropped to a circle" width={96} height={96} style={{ borderRadius: '50%', objectFit: 'cover' }} />
            <p className="muted">{sentence}</p>
            {places.map((place, i) => (
              <button key={place} type="button" className={i === 0 ? 'primary-button' : 'web-button'} disabled={busy} onClick={() => void save(place)}>
                {places.length === 1 ? 'Save' : PLACE_LABELS[place]}
              </button>
            ))}
            <button type="button" className="cancel-button" disabled={busy} onClick={() => setChosen(null)}>
              Cancel
            </button>
          </div>
        )}
        <p className="profile-photo-problem" role="alert" data-testid="profile-photo-problem">
          {problem}
        </p>
      </div>
    </section>
  );
}
