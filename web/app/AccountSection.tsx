// What the account tab of Settings shows from the chat side: the profile photo and the way in for
// chats from other AI products. Whether this computer is signed in to the cloud account decides both.

import { useEffect, useState } from 'react';
import type { Api } from '../core/apiTable';
import { ImportChatsEntry } from '../conversation/sharing/ChatBits';
import { ProfilePhotoRow } from './ProfilePhotoRow';
import { SIGNED_IN_EVENT } from './SignInScreen';

export function AccountSection({ api }: { api: Api }) {
  const [signedIn, setSignedIn] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    const read = () =>
      api.profilePhotoInfo<{ signed_in?: unknown }>().then(
        (info) => live && setSignedIn(info?.signed_in === true),
        () => live && setSignedIn(false),
      );
    void read();
    // Signing in from the browser while the tab is open changes where a photo may go.
    window.addEventListener(SIGNED_IN_EVENT, read);
    return () => {
      live = false;
      window.removeEventListener(SIGNED_IN_EVENT, read);
    };
  }, [api]);
  if (signedIn === null) return null;
  return (
    <>
      <ProfilePhotoRow api={api} signedIn={signedIn} />
      <ImportChatsEntry signedIn={signedIn} />
    </>
  );
}
