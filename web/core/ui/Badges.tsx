import { User } from 'lucide-react';
import { useState } from 'react';
import { useProfilePhoto } from '../storesPhoto';
import logoUrl from './korvi-logo.svg';

export function AssistantBadge({ size = 30 }: { size?: number }) {
  return (
    <span className="badge badge-korvi" style={{ width: size, height: size }}>
      <img src={logoUrl} alt="Korvi" width={size} height={size} draggable={false} />
    </span>
  );
}

export function UserBadge({ name, size = 30 }: { name?: string | null; size?: number }) {
  const { src } = useProfilePhoto();
  // A photo that failed to load is not retried until the store holds a different one.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const photo = src && src !== failedSrc ? src : null;
  const initial = (name ?? '').trim().charAt(0).toUpperCase();
  return (
    <span
      className={photo ? 'badge badge-user has-photo' : 'badge badge-user'}
      style={{ width: size, height: size }}
      aria-hidden="true"
    >
      {photo ? (
        <img src={photo} alt="" width={size} height={size} draggable={false} onError={() => setFailedSrc(photo)} />
      ) : initial ? (
        initial
      ) : (
        <User size={Math.round(size * 0.55)} />
      )}
    </span>
  );
}
