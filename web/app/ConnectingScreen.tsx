import { LoaderCircle, RotateCw, WifiOff } from 'lucide-react';
import { AuthCard, Brand } from './AuthCard';

export function ConnectingScreen({ timedOut, retry }: { timedOut: boolean; retry: () => void }) {
  return (
    <AuthCard className="auth-connecting" testId="connecting">
      <Brand />
      {timedOut ? (
        <>
          <p className="connection offline" role="status">
            <WifiOff size={14} aria-hidden="true" /> Couldn't reach Korvi Control's engine
          </p>
          <p className="auth-subtitle">
            This can happen if the bundled backend is still starting, or isn't running. Give it a moment, then try again.
          </p>
          <button type="button" className="primary-button" onClick={retry}>
            <RotateCw size={14} aria-hidden="true" /> Retry
          </button>
        </>
      ) : (
        <p className="connection" role="status">
          <LoaderCircle size={14} aria-hidden="true" className="spin" /> Starting up…
        </p>
      )}
    </AuthCard>
  );
}
