// "How Korvi answers": Auto or a provider, a speed, a named model in cloud mode, and how deeply
// research replies look things up.

import { Sparkles, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { LEVELS, type Level, type NamedModel, PROVIDERS, type ProviderKey, RESEARCH, type Research, pickerLabel } from './modelNames';

export interface ModelPickerProps {
  provider: ProviderKey;
  level: Level;
  /** Shown in cloud mode outside private chats. */
  research?: { value: Research; set: (r: Research) => void } | null;
  providers: readonly unknown[];
  disabled: boolean;
  namedModels: Record<string, NamedModel[]>;
  namedModel: string | null;
  onChoose: (provider: ProviderKey, level: Level) => void;
  onNamed: (provider: ProviderKey, modelId: string | null) => void;
  note?: string;
}

function available(providers: readonly unknown[], key: ProviderKey): boolean {
  if (key === 'auto') return true;
  return providers.some((p) => {
    const r = p as { provider?: unknown; configured?: unknown; error?: unknown } | null;
    return r?.provider === key && r.configured === true && !r.error;
  });
}

export function ModelPicker(props: ModelPickerProps) {
  const { provider, level, research, providers, disabled, namedModels, namedModel } = props;
  const [open, setOpen] = useState(false);
  const [expanded, setExpanded] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const named = namedModel
    ? Object.entries(namedModels).flatMap(([key, list]) => list.map((m) => ({ key, m }))).find((x) => x.m.id === namedModel) ?? null
    : null;
  const label = pickerLabel({ provider, level, namedModel: named?.m.name ?? null, research: research ? research.value : null });
  const loaded = providers.length > 0;

  useEffect(() => {
    if (!open) return;
    if (named) setExpanded(named.key);
    const t = setTimeout(() => {
      const el = pop.current;
      (el?.querySelector<HTMLElement>('[aria-checked="true"]:not(:disabled)') ?? el?.querySelector<HTMLElement>('button:not(:disabled)'))?.focus();
    }, 0);
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey, true);
    return () => {
      clearTimeout(t);
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey, true);
    };
    // The named model's provider opens only when the popover opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const row = (checked: boolean, name: string, hint: string, onPick: () => void, isDisabled = false) => (
    <button key={name} type="button" role="menuitemradio" aria-checked={checked} disabled={isDisabled} className="kc-plain picker-row" onClick={onPick}>
      <span className="picker-name">{name}</span>
      {hint && <span className="picker-hint muted">{hint}</span>}
    </button>
  );

  return (
    <div className="model-picker" ref={root}>
      <button
        ref={button}
        type="button"
        className="kc-plain picker-button"
        data-tour="model-picker"
        disabled={disabled}
        title={`How Korvi answers: ${label}`}
        aria-label={`How Korvi answers: ${label}`}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {label === 'Auto' && <Sparkles size={13} aria-hidden="true" />} {label}
      </button>
      {open && (
        <div ref={pop} className="popover picker-popover" role="menu" aria-label="How Korvi answers">
          <header className="picker-head">
            <strong>How Korvi answers</strong>
            <button type="button" className="icon-btn" aria-label="Close" onClick={() => setOpen(false)}>
              <X size={12} aria-hidden="true" />
            </button>
          </header>
          <section>
            <h4>Model</h4>
            {PROVIDERS.map((p) => {
              const ok = available(providers, p.key);
              const models = ok ? namedModels[p.key] ?? [] : [];
              return (
                <div key={p.key}>
                  {row(provider === p.key && !named, p.name, ok ? p.hint : loaded ? 'Coming soon' : 'Loading…', () => {
                    props.onChoose(p.key, level);
                    setOpen(false);
                  }, !ok)}
                  {models.length > 0 && (
                    <>
                      <button type="button" className="link-button picker-more" aria-expanded={expanded === p.key} onClick={() => setExpanded(expanded === p.key ? null : p.key)}>
                        More models
                      </button>
                      {expanded === p.key &&
                        models.map((m) =>
                          row(namedModel === m.id, m.name, m.good_for, () => {
                            props.onNamed(p.key, m.id);
                            setOpen(false);
                          }),
                        )}
                    </>
                  )}
                </div>
              );
            })}
          </section>
          <section>
            <h4>Speed</h4>
            {named && <p className="muted">Set by your model choice</p>}
            {LEVELS.map((l) =>
              row(!named && level === l.key, l.name, l.hint, () => {
                props.onChoose(provider, l.key);
                setOpen(false);
              }, named !== null),
            )}
          </section>
          {research && (
            <section>
              <h4>Research</h4>
              <p className="muted">Only when Korvi looks things up on the web.</p>
              {RESEARCH.map((r) => row(research.value === r.key, r.name, '', () => research.set(r.key)))}
            </section>
          )}
          {props.note && <p className="muted">{props.note}</p>}
        </div>
      )}
    </div>
  );
}
