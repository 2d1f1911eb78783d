// The one yes-or-no dialog every feature asks through. At most one request is shown; a newer
// request replaces the shown one, and the replaced request answers false so its caller never hangs.

import { createContext, useCallback, useContext, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { TriangleAlert } from 'lucide-react';
import { dismissProps, isComputerControl, useOverlayOpen } from './overlays';
import { useFocusTrap } from './ui/focusTrap';

export interface ConfirmRequest {
  title: string;
  body: string;
  confirmLabel: string;
  danger?: boolean;
  /** `checked` is updated in place as the user ticks the box; read it after the answer. */
  checkbox?: { label: string; checked: boolean };
  enterConfirms?: boolean;
}

export type ConfirmFn = (request: ConfirmRequest) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmFn | null>(null);
const answerFalse: ConfirmFn = async () => false;

/** The confirm function of the nearest provider; outside one every request answers false. */
export function useConfirm(): ConfirmFn {
  return useContext(ConfirmContext) ?? answerFalse;
}

interface Pending {
  id: number;
  request: ConfirmRequest;
  resolve: (answer: boolean) => void;
}

export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<Pending | null>(null);
  const pendingRef = useRef<Pending | null>(null);
  const nextId = useRef(0);

  const confirm = useCallback<ConfirmFn>(
    (request) =>
      new Promise<boolean>((resolve) => {
        pendingRef.current?.resolve(false);
        const pending = { id: ++nextId.current, request, resolve };
        pendingRef.current = pending;
        setShown(pending);
      }),
    [],
  );

  const answer = useCallback((pending: Pending, value: boolean) => {
    if (pendingRef.current !== pending) return;
    pendingRef.current = null;
    pending.resolve(value);
    setShown(null);
  }, []);

  // A provider that goes away must not leave its caller waiting.
  useEffect(() => () => pendingRef.current?.resolve(false), []);

  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {shown &&
        createPortal(
          <ConfirmDialog key={shown.id} request={shown.request} onAnswer={(v) => answer(shown, v)} />,
          document.body,
        )}
    </ConfirmContext.Provider>
  );
}

function ConfirmDialog({ request, onAnswer }: { request: ConfirmRequest; onAnswer: (value: boolean) => void }) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const answered = useRef(false);
  const headingId = useId();
  const bodyId = useId();
  const { title, body, confirmLabel, danger = false, checkbox, enterConfirms = false } = request;

  const answer = useCallback(
    (value: boolean) => {
      if (answered.current) return;
      answered.current = true;
      onAnswer(value);
    },
    [onAnswer],
  );

  useOverlayOpen(true);
  useFocusTrap(dialogRef, { focusFirst: true });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        // While the assistant drives the computer, Escape belongs to pausing that session.
        if (isComputerControl()) return;
        answer(false);
      } else if (e.key === 'Enter') {
        if (!enterConfirms || e.repeat || e.isComposing || answered.current) return;
        if (document.activeElement === cancelRef.current) return;
        answer(true);
      } else {
        return;
      }
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [answer, enterConfirms]);

  return (
    <div className="modal-backdrop" {...dismissProps(() => answer(false))}>
      <div
        ref={dialogRef}
        className="modal confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={headingId}
        aria-describedby={bodyId}
      >
        <h2 id={headingId} className="confirm-title">
          {danger && <TriangleAlert size={18} aria-hidden="true" className="confirm-warning" />}
          {title}
        </h2>
        <p id={bodyId} className="confirm-body">
          {body}
        </p>
        {checkbox && (
          <label className="confirm-check">
            <input
              className="kc-check"
              type="checkbox"
              defaultChecked={checkbox.checked}
              onChange={(e) => {
                checkbox.checked = e.currentTarget.checked;
              }}
            />
            {checkbox.label}
          </label>
        )}
        <div className="modal-actions">
          <button
            ref={cancelRef}
            type="button"
            className="web-button cancel-button"
            data-autofocus={enterConfirms ? undefined : ''}
            onClick={() => answer(false)}
          >
            Cancel
          </button>
          <button
            type="button"
            className={danger ? 'web-button danger danger-button' : 'primary-button'}
            data-autofocus={enterConfirms ? '' : undefined}
            onClick={() => answer(true)}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
