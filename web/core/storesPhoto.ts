// The user's profile photo, cached as a small WebP data URL so badges show it at once on the
// next start. On a device whose flag says so, nothing is cached and an object URL is used instead.

import { useSyncExternalStore } from 'react';
import { Notifier, pageStorage, readStorage, removeStorage, writeStorage } from './stores';

declare global {
  var __KORVI_DEVICE__: boolean | undefined;
}

export const PHOTO_KEY = 'korvi-profile-photo';
const WEBP_PREFIX = 'data:image/webp;base64,';

type Stamp = string | number | null;

/** The two backend operations the photo needs; the API table provides them. */
export interface PhotoApi {
  profilePhotoInfo(): Promise<unknown>;
  profilePhotoBlob(size: 'small'): Promise<Blob>;
}

function readDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unreadable')));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

export class ProfilePhotoStore extends Notifier {
  src: string | null = null;
  updatedAt: Stamp = null;
  private readonly cache: Storage | null;
  private snapshot = { src: this.src, updatedAt: this.updatedAt };

  constructor(storage: Storage | null = pageStorage(), device: unknown = globalThis.__KORVI_DEVICE__) {
    super();
    this.cache = device === false ? null : storage;
    if (!this.cache) return;
    try {
      const entry = JSON.parse(readStorage(PHOTO_KEY, this.cache) ?? 'null') as { updated_at?: Stamp; data?: unknown } | null;
      if (entry && typeof entry.data === 'string' && entry.data.startsWith(WEBP_PREFIX)) {
        this.set(entry.data, entry.updated_at ?? null);
      }
    } catch {
      // an unreadable cache entry is the same as none
    }
  }

  get(): { src: string | null; updatedAt: Stamp } {
    return this.snapshot;
  }

  private set(src: string | null, updatedAt: Stamp): void {
    if (this.src?.startsWith('blob:') && this.src !== src) URL.revokeObjectURL(this.src);
    this.src = src;
    this.updatedAt = updatedAt;
    this.snapshot = { src, updatedAt };
  }

  async refresh(api: PhotoApi): Promise<void> {
    let info: { has_photo?: unknown; updated_at?: unknown };
    try {
      info = ((await api.profilePhotoInfo()) ?? {}) as typeof info;
    } catch {
      return;
    }
    if (typeof info !== 'object') return;
    if (info.has_photo === false) return this.clear();
    const stamp = typeof info.updated_at === 'string' || typeof info.updated_at === 'number' ? info.updated_at : null;
    if (this.src && this.updatedAt === stamp) return;
    try {
      const blob = await api.profilePhotoBlob('small');
      const src = this.cache ? await readDataUrl(blob) : URL.createObjectURL(blob);
      this.set(src, stamp);
      if (this.cache && src.startsWith(WEBP_PREFIX)) {
        writeStorage(PHOTO_KEY, JSON.stringify({ updated_at: stamp, data: src }), this.cache);
      }
      this.changed();
    } catch {
      // keep whatever photo was shown before
    }
  }

  clear(): void {
    const had = this.src !== null || this.updatedAt !== null;
    this.set(null, null);
    if (this.cache) removeStorage(PHOTO_KEY, this.cache);
    if (had) this.changed();
  }
}

let photoStore: ProfilePhotoStore | null = null;

export function profilePhoto(): ProfilePhotoStore {
  photoStore ??= new ProfilePhotoStore();
  return photoStore;
}

export function useProfilePhoto(): { src: string | null; updatedAt: Stamp } {
  const store = profilePhoto();
  return useSyncExternalStore(store.subscribe, () => store.get());
}
