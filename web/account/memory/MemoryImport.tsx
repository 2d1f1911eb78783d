// Bringing over what another assistant knows: the user pastes its answer, ticks the facts to keep,
// and only those are saved. The answer is only ever read as a list of facts.

import { useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { leftOutLine, type Skipped } from './rules';
import { MEMORY_TEXT as T } from './texts';

interface Candidate {
  id: string;
  content: string;
}

type Step = 'closed' | 'paste' | 'pick' | 'done';

export function MemoryImport({ onManageMemories }: { onManageMemories?: () => void }) {
  const [step, setStep] = useState<Step>('closed');
  const [prompt, setPrompt] = useState<string | null>(null);
  const [answer, setAnswer] = useState('');
  const [candidates, setCandidates] = useState<Candidate[]>([]);
  const [skipped, setSkipped] = useState<Skipped | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [saved, setSaved] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const asked = useRef(false);

  const open = () => {
    setStep('paste');
    setError(null);
    if (asked.current) return;
    asked.current = true;
    api.memoryImportPrompt().then(
      (r) => setPrompt(String((r as { prompt?: unknown }).prompt ?? '')),
      (e) => {
        asked.current = false;
        setError(errorText(e));
      },
    );
  };
  const copy = async () => {
    if (!prompt) return;
    try {
      await navigator.clipboard.writeText(prompt);
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const find = () =>
    run(async () => {
      const r = (await api.memoryImportPropose(answer)) as { candidates?: Candidate[]; skipped?: Skipped };
      setCandidates(r.candidates ?? []);
      setSkipped(r.skipped ?? null);
      setTicked(new Set());
      setStep('pick');
    });
  const save = () =>
    run(async () => {
      const r = (await api.memoryImportSave(answer, [...ticked])) as { saved?: unknown[] };
      setSaved(r.saved?.length ?? 0);
      setAnswer('');
      setStep('done');
    });
  const toggle = (id: string) =>
    setTicked((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const allTicked = candidates.length > 0 && ticked.size === candidates.length;
  const left = leftOutLine(skipped);
  const alert = error && (
    <p className="settings-error" role="alert">
      {error}
    </p>
  );

  if (step === 'closed')
    return (
      <div className="settings-row">
        <div>
          <strong>{T.importTitle}</strong>
          <p className="settings-detail">{T.importDetail}</p>
        </div>
        <button type="button" className="secondary-button" onClick={open}>
          Import…
        </button>
      </div>
    );
  return (
    <div role="group" aria-label={T.importTitle} className="memory-import">
      {alert}
      {step === 'paste' && (
        <>
          <ol>
            <li>{T.stepCopy}</li>
            <li>{T.stepPaste}</li>
          </ol>
          <pre aria-label={T.promptName}>{prompt ?? 'Loading…'}</pre>
          <button type="button" className="secondary-button" disabled={!prompt} onClick={() => void copy()}>
            {copied ? 'Copied' : 'Copy message'}
          </button>
          <span role="status" className="sr-only">
            {copied ? 'Copied' : ''}
          </span>
          <label>
            Its answer
            <textarea className="field" aria-label={T.answerName} rows={6} placeholder={T.answerPlaceholder} value={answer} onChange={(e) => setAnswer(e.target.value)} />
          </label>
          <p className="settings-detail">{T.readOnlyHint}</p>
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setStep('closed')}>
              Cancel
            </button>
            <button type="button" className="primary-button" disabled={busy || !answer.trim()} onClick={() => void find()}>
              {busy ? 'Reading…' : 'Find memories'}
            </button>
          </div>
        </>
      )}
      {step === 'pick' && (
        <>
          {candidates.length === 0 ? (
            <p>{T.noFacts}</p>
          ) : (
            <>
              <p>
                Tick the ones to keep. {ticked.size} of {candidates.length} ticked.{' '}
                <button type="button" className="link-button" onClick={() => setTicked(allTicked ? new Set() : new Set(candidates.map((c) => c.id)))}>
                  {allTicked ? 'Untick all' : 'Tick all'}
                </button>
              </p>
              {candidates.map((c) => (
                <label key={c.id} className="memory-candidate">
                  <input className="kc-check" type="checkbox" checked={ticked.has(c.id)} onChange={() => toggle(c.id)} /> {c.content}
                </label>
              ))}
            </>
          )}
          {left && <p className="settings-detail">{left}</p>}
          <div className="modal-actions">
            <button type="button" className="secondary-button" onClick={() => setStep('paste')}>
              Back
            </button>
            <button type="button" className="primary-button" disabled={busy || ticked.size === 0} onClick={() => void save()}>
              {busy ? 'Saving…' : ticked.size ? `Save ${ticked.size} to memory` : 'Save to memory'}
            </button>
          </div>
        </>
      )}
      {step === 'done' && (
        <>
          <p role="status">{saved === 0 ? 'Nothing new was saved.' : `Saved ${saved} ${saved === 1 ? 'memory' : 'memories'}.`}</p>
          <div className="modal-actions">
            {onManageMemories && (
              <button type="button" className="secondary-button" onClick={onManageMemories}>
                Manage memories
              </button>
            )}
            <button type="button" className="primary-button" onClick={() => setStep('closed')}>
              Done
            </button>
          </div>
        </>
      )}
    </div>
  );
}
