import { useMemo } from 'react';
import { highlight } from './highlight';

export function CodeView({ code, caption }: { code: string; caption?: string }) {
  const tokens = useMemo(() => highlight(code), [code]);
  return (
    <figure className="code-view">
      {caption && <figcaption>{caption}</figcaption>}
      <pre>
        <code>
          {tokens.map((t, i) =>
            t.kind === 'plain' ? (
              t.text
            ) : (
              <span key={i} className={`tok-${t.kind}`}>
                {t.text}
              </span>
            ),
          )}
        </code>
      </pre>
    </figure>
  );
}
