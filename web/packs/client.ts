// The packs the backend offers and the on/off switch of each.

import { request } from '../core/api';
import type { Pack } from './types';

export const packsClient = {
  list: () => request<Pack[]>('/v1/packs'),
  switch: (id: string, enabled: boolean) =>
    request<Pack>(`/v1/packs/${encodeURIComponent(id)}`, { method: 'PUT', body: JSON.stringify({ enabled }) }),
};
