import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { APP_VERSION } from '../core/version';
import { hasShell, invoke } from '../core/native';
import '../core/theme';
import { applyStoredTheme } from '../core/stores';
import { ThemeToggle } from '../core/ui';

function Placeholder() {
  const [location, setLocation] = useState<string>('…');
  useEffect(() => {
    if (!hasShell()) {
      setLocation('not running in the desktop shell');
      return;
    }
    invoke<string | null>('install_location')
      .then((loc) => {
        setLocation(loc ?? 'not inside an application directory');
        console.info(`korvi: install_location answered ${JSON.stringify(loc)}`);
      })
      .catch((err) => setLocation(`error: ${String(err)}`));
  }, []);
  return (
    <main style={{ padding: 32, minHeight: '100vh', boxSizing: 'border-box' }}>
      <h1>Korvi Control</h1>
      <ThemeToggle />
      <p data-testid="version">Version {APP_VERSION}</p>
      <p data-testid="install-location">Installed at: {location}</p>
    </main>
  );
}

applyStoredTheme();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
