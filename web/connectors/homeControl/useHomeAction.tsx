// One scene or routine action at a time: while it runs the other buttons wait; a success reloads
// the home and shows its result, a failure shows why.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { homeTexts as T } from './homeText';

export function ProblemLine({ text }: { text: string | null }) {
  return text ? (
    <p className="error-line" role="alert">
      {text}
    </p>
  ) : null;
}

export function useHomeAction(reload: () => unknown) {
  const [busy, setBusy] = useState<string | null>(null);
  const [said, setSaid] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const run = async (name: string, action: () => Promise<string | null | undefined>) => {
    setBusy(name);
    setSaid(null);
    setProblem(null);
    try {
      const result = await action();
      setSaid(result ?? null);
      void reload();
    } catch (e) {
      setProblem(errorText(e, T.didntWork));
    } finally {
      setBusy(null);
    }
  };
  const lines = (
    <>
      {said && (
        <p className="muted small" data-testid="scene-said" role="status">
          {said}
        </p>
      )}
      <ProblemLine text={problem} />
    </>
  );
  return { busy, run, lines };
}
