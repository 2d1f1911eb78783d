import { afterEach, describe, expect, it, vi } from 'vitest';
import { PHOTO_KEY, ProfilePhotoStore, type PhotoApi } from './storesPhoto';
import { accountOps } from './api/account';

// The API table's operations must fit the store; this fails to type-check when they drift apart.
const tableOps: PhotoApi = accountOps;

const WEBP = 'data:image/webp;base64,UklGRg==';

function fakeApi(info: { has_photo: boolean; updated_at?: string } | Error, blob: Blob | Error = new Blob(['RIFF'], { type: 'image/webp' })) {
  return {
    profilePhotoInfo: vi.fn(async () => {
      if (info instanceof Error) throw info;
      return info;
    }),
    profilePhotoBlob: vi.fn(async () => {
      if (blob instanceof Error) throw blob;
      return blob;
    }),
  };
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('profile photo', () => {
  it('takes the operations of the API table', () => {
    expect(typeof tableOps.profilePhotoBlob).toBe('function');
  });

  it('ignores a cached PNG and fetches the photo again, caching it as WebP', async () => {
    localStorage.setItem(PHOTO_KEY, JSON.stringify({ updated_at: 't1', data: 'data:image/png;base64,iVBO' }));
    const store = new ProfilePhotoStore(localStorage, undefined);
    expect(store.src).toBeNull();
    const api = fakeApi({ has_photo: true, updated_at: 't1' });
    await store.refresh(api);
    expect(api.profilePhotoBlob).toHaveBeenCalledWith('small');
    expect(store.src).toMatch(/^data:image\/webp;base64,/);
    expect(JSON.parse(localStorage.getItem(PHOTO_KEY)!)).toEqual({ updated_at: 't1', data: store.src });
  });

  it('does not fetch again when the shown photo is current', async () => {
    localStorage.setItem(PHOTO_KEY, JSON.stringify({ updated_at: 't1', data: WEBP }));
    const store = new ProfilePhotoStore(localStorage, undefined);
    const api = fakeApi({ has_photo: true, updated_at: 't1' });
    await store.refresh(api);
    expect(api.profilePhotoBlob).not.toHaveBeenCalled();
    expect(store.src).toBe(WEBP);
  });

  it('never writes the cache on a device without one, and uses an object URL', async () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const createObjectURL = vi.fn(() => 'blob:korvi/1');
    Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() });
    const store = new ProfilePhotoStore(localStorage, false);
    await store.refresh(fakeApi({ has_photo: true, updated_at: 't2' }));
    expect(store.src).toBe('blob:korvi/1');
    expect(setItem).not.toHaveBeenCalled();
  });

  it.each([
    ['the info call fails', fakeApi(new Error('offline')), WEBP],
    ['the photo download fails', fakeApi({ has_photo: true, updated_at: 't9' }, new Error('502')), WEBP],
    ['the account has no photo', fakeApi({ has_photo: false }), null],
  ])('when %s the photo is %s', async (_name, api, src) => {
    localStorage.setItem(PHOTO_KEY, JSON.stringify({ updated_at: 't1', data: WEBP }));
    const store = new ProfilePhotoStore(localStorage, undefined);
    await store.refresh(api);
    expect(store.src).toBe(src);
    expect(localStorage.getItem(PHOTO_KEY) !== null).toBe(src !== null);
  });

  it('clearing notifies only when something changed', () => {
    const store = new ProfilePhotoStore(null, undefined);
    const seen = vi.fn();
    store.subscribe(seen);
    store.clear();
    expect(seen).not.toHaveBeenCalled();
  });
});
