// What every job estimate card does with "Make it": start once, mark the card started, tell the
// tasks list, and keep a failure on the card.

import { useState } from 'react';
import { TASKS_CHANGED } from '../tasks/TaskCards';

export function useJobStart(initial: unknown, begin: () => Promise<void>, failure: (err: unknown) => string, after?: () => void) {
  const [status, setStatus] = useState(typeof initial === 'string' && initial ? initial : 'waiting');
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const start = async () => {
    setStarting(true);
    setError('');
    try {
      await begin();
      setStatus('started');
      window.dispatchEvent(new Event(TASKS_CHANGED));
      after?.();
    } catch (err) {
      setError(failure(err));
    } finally {
      setStarting(false);
    }
  };
  return { status, setStatus, starting, error, start };
}
