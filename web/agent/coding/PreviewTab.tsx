// The Preview tab: the live site in a frame at three widths, reloaded when a new preview arrives.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { previewAddress, webLink } from './siteName';
import { CODING_TEXT as T } from './texts';

const WIDTHS = { desktop: null, tablet: 768, phone: 390 } as const;
type Device = keyof typeof WIDTHS;

export function PreviewTab({ url, ready, version }: { url: string; ready: boolean; version: number }) {
  const [device, setDevice] = useState<Device>('desktop');
  const [reloads, setReloads] = useState(0);
  const [shownVersion, setShownVersion] = useState(version);
  const [problem, setProblem] = useState<string | null>(null);
  const link = webLink(url);
  const first = useRef(true);

  // A new preview takes effect a little after it arrives, so a burst of them loads the frame once.
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return undefined;
    }
    const t = setTimeout(() => setShownVersion(version), 900);
    return () => clearTimeout(t);
  }, [version]);

  useEffect(() => {
    if (!ready || !link) return undefined;
    let live = true;
    setProblem(null);
    api
      .codingPreviewCheck(link)
      .then((r) => {
        const reply = r as { ok?: boolean; detail?: string };
        if (live && reply?.ok === false) setProblem(reply.detail || T.cantShow);
      })
      .catch(() => live && setProblem(T.cantShow));
    return () => {
      live = false;
    };
  }, [ready, link, reloads]);

  const width = WIDTHS[device];
  return (
    <div className="coding-preview">
      <div className="coding-preview-bar">
        <div role="group" aria-label="Device">
          {(Object.keys(WIDTHS) as Device[]).map((d) => (
            <button key={d} type="button" className="btn" aria-pressed={device === d} onClick={() => setDevice(d)}>
              {T.devices[d]}
            </button>
          ))}
        </div>
        <span className="coding-url">{url.replace(/^https:\/\//, '')}</span>
        <button type="button" className="btn" onClick={() => setReloads((n) => n + 1)}>
          {T.reload}
        </button>
        <button type="button" className="btn" disabled={!link} onClick={() => link && void openLink(link)}>
          {T.openInBrowser}
        </button>
      </div>
      {!ready || !link ? (
        <p className="coding-empty">{T.startingPreview}</p>
      ) : (
        <iframe
          title={T.frameTitle}
          src={previewAddress(link, shownVersion + reloads)}
          sandbox="allow-scripts allow-same-origin allow-forms allow-popups"
          style={{ width: width === null ? '100%' : `min(${width}px, 100%)` }}
        />
      )}
      {problem && (
        <div className="coding-problem" role="alert">
          <p>{problem}</p>
          {link && (
            <button type="button" className="btn" onClick={() => void openLink(link)}>
              {T.openBrowser}
            </button>
          )}
        </div>
      )}
      <p className="coding-note">{T.previewNote}</p>
    </div>
  );
}
