// All files of a finished batch: show them in the file manager, save them as one zip.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import type { Card } from '../../core/helpers';
import type { FileRecord } from '../tasks/progressPoller';
import { AGENT_TEXT as T } from '../texts';
import { FileCard } from './FileCard';
import { fileSize } from './rules';

interface Skipped {
  title?: string;
  state?: string;
  reason?: string;
}

export function FileSetCard({ card }: { card: Card }) {
  const files = Array.isArray(card.files) ? (card.files as FileRecord[]) : [];
  const skipped = Array.isArray(card.skipped) ? (card.skipped as Skipped[]) : [];
  const count = typeof card.count === 'number' ? card.count : files.length;
  const size = typeof card.size_bytes === 'number' ? fileSize(card.size_bytes) : '';
  const [zip, setZip] = useState<FileRecord | null>((card.zip as FileRecord | null) ?? null);
  const [zipping, setZipping] = useState(false);
  const [problem, setProblem] = useState('');
  const title = typeof card.title === 'string' ? card.title : '';
  const name = `${title}: ${count} ${count === 1 ? 'file' : 'files'}${size ? `, ${size}` : ''}`;
  const ids = files.map((f) => f.artifact_id).filter((id): id is string => typeof id === 'string');

  const reveal = () => {
    setProblem('');
    api.revealFiles('artifact', ids).catch((err: unknown) => setProblem(errorText(err, T.revealAllFailed)));
  };
  const makeZip = async () => {
    setProblem('');
    setZipping(true);
    try {
      const reply = await api.zipFileSet<{ zip?: FileRecord } | null>(String(card.set_id));
      if (reply?.zip) setZip(reply.zip);
    } catch (err) {
      setProblem(errorText(err, T.zipFailed));
    } finally {
      setZipping(false);
    }
  };
  return (
    <section className="file-set-card" aria-label={name} data-testid="file-set-card">
      <header className="file-set-head">
        <span>{name}</span>
        <button type="button" className="kc-dark" onClick={reveal}>
          {T.revealAll}
        </button>
        {!zip && (
          <button type="button" className="kc-dark" disabled={zipping} onClick={() => void makeZip()}>
            {zipping ? T.zipping : T.zip}
          </button>
        )}
      </header>
      {problem && <p className="file-status bad">{problem}</p>}
      {zip && <FileCard card={zip} />}
      {files.map((f, i) => (
        <FileCard key={String(f.artifact_id ?? i)} card={f} />
      ))}
      {skipped.length > 0 && (
        <ul className="file-set-skipped">
          {skipped.map((s, i) => (
            <li key={i}>{`${s.title ?? ''}: ${s.state === 'cancelled' ? 'cancelled' : s.reason || T.wasntMade}`}</li>
          ))}
        </ul>
      )}
    </section>
  );
}
