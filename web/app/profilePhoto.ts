// Rules of the profile-photo row: where a photo may be kept, which files are taken, and failures.

export type PhotoPlace = 'account' | 'device';

export const MAX_PHOTO_BYTES = 5_242_880;
export const PHOTO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

const ACCOUNT = 'Your photo will be stored in your Korvi account. Only you can see it.';

export function photoPlaces(signedIn: boolean, web: boolean): { places: PhotoPlace[]; sentence: string } {
  if (signedIn) return { places: ['account'], sentence: ACCOUNT };
  if (web) return { places: ['account', 'device'], sentence: `${ACCOUNT} Or keep it on this computer only.` };
  return { places: ['device'], sentence: 'Your photo stays on this computer. It is never sent anywhere.' };
}

/** Why a chosen file cannot be used, or null when it can. */
export function photoProblem(file: { size: number; type: string }): string | null {
  if (file.size > MAX_PHOTO_BYTES) return 'That photo is too big. Use one under 5 MB.';
  if (!PHOTO_TYPES.includes(file.type)) return "We couldn't read that image. Use a JPG or PNG.";
  return null;
}

/** The backend's own sentence when it says more than the general one. */
export function photoFailure(err: unknown, general: string): string {
  const message = err instanceof Error ? err.message : '';
  const rest = message.replace(/^\d{3}:\s*/, '').trim();
  return rest === '' || rest.startsWith('{') ? general : rest;
}
