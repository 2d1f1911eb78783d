// The listening socket and keeper as the page builds them: the backend base, the session token
// and the requests all come from the web core.

import { apiBase, getAuthToken } from '../../../core/api';
import { api } from '../../../core/apiTable';
import { pageClock, type TalkClock } from '../env';
import { EngineStatusKeeper, type SttStatusReply } from './keeper';
import type { EngineStatus, VoiceEngineReport } from './status';
import { SttSocket, sttSocketUrl, type SocketConstructor, type SttHooks } from './sttSocket';

function pageOrigin(): string {
  return typeof window === 'undefined' ? '' : window.location.origin;
}

export function browserLanguage(): string {
  return (typeof navigator !== 'undefined' && navigator.language) || 'en-US';
}

/** A listening socket for this page's backend. */
export function pageSttSocket(hooks: SttHooks, socket: SocketConstructor = WebSocket as unknown as SocketConstructor, clock: TalkClock = pageClock): SttSocket {
  const origin = pageOrigin();
  return new SttSocket({
    url: sttSocketUrl(apiBase, origin),
    token: getAuthToken(),
    language: browserLanguage(),
    backendBase: apiBase,
    pageOrigin: origin,
    socket,
    clock,
    hooks,
  });
}

export interface PageKeeperOptions {
  hooks: SttHooks;
  isIdle(): boolean;
  onChange?(status: EngineStatus): void;
  onBack?(): void;
  socket?: SocketConstructor;
  clock?: TalkClock;
}

/** The main screen's keeper, asking the backend's status and connecting page sockets. */
export function pageKeeper(o: PageKeeperOptions): EngineStatusKeeper<SttSocket> {
  return new EngineStatusKeeper<SttSocket>({
    checkStatus: () => api.sttStatus<SttStatusReply>(),
    createSocket: () => pageSttSocket(o.hooks, o.socket, o.clock),
    clock: o.clock,
    onChange: o.onChange,
    onBack: o.onBack,
    isIdle: o.isIdle,
  });
}

/** The backend's voice-engine report, or null when it could not be read. */
export async function readEngineReport(): Promise<VoiceEngineReport | null> {
  try {
    const report = await api.voiceEngines<VoiceEngineReport>();
    return report && typeof report === 'object' ? report : null;
  } catch {
    return null;
  }
}
