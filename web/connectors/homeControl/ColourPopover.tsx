// The colour, warmth and brightness controls of one light or room, under its row in the home card.
// Each control sends its value a moment after the user lets go (DelayedSender).

import { type KeyboardEvent, type PointerEvent, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import {
  DEFAULT_KELVIN,
  type Hsv,
  capabilityNote,
  clampSv,
  hexToHsv,
  hsvToHex,
  isHex,
  kelvinToHex,
  lightControls,
  roomNote,
  warmthRange,
} from './colour';
import { type ColourKind, type ColourReply, type ColourView, colourSends } from './colourSends';
import { DelayedSender } from './delayedSender';
import { homeTexts as T } from './homeText';
import type { HomeDevice, LightState, Swatch } from './homeTypes';

export interface ColourPopoverProps {
  device: HomeDevice;
  swatches: readonly Swatch[];
  onChanged(device: HomeDevice): void;
  onClose(): void;
}

const SV_STEP = 0.03;
const SV_STEP_SHIFT = 0.1;

function startValues(state: LightState | undefined) {
  return {
    kelvin: Number.isFinite(state?.kelvin) ? Number(state?.kelvin) : DEFAULT_KELVIN,
    brightness: Number.isFinite(state?.brightness) ? Math.round(Number(state?.brightness)) : 100,
    hsv: hexToHsv(isHex(state?.hex) ? state?.hex : '#ffffff'),
  };
}

// A labelled slider whose value goes out a moment after the user lets go.
function SliderRow(p: { label: string; note: string; min: number; max: number; step: number; value: number; track?: string; set(v: number): void; sender: DelayedSender<number> }) {
  return (
    <label className="colour-row">
      <span>
        {p.label} <small>{p.note}</small>
      </span>
      <input
        className="kc-range"
        type="range"
        min={p.min}
        max={p.max}
        step={p.step}
        value={p.value}
        style={p.track ? { ['--track' as string]: p.track } : undefined}
        onChange={(e) => {
          const v = Number(e.target.value);
          p.set(v);
          p.sender.move(v);
        }}
        onPointerUp={() => p.sender.release()}
        onKeyUp={() => p.sender.release()}
      />
    </label>
  );
}

export function ColourPopover({ device, swatches, onChanged, onClose }: ColourPopoverProps) {
  const caps = device.state?.caps;
  const controls = lightControls(caps);
  const range = warmthRange(caps);
  const [view, setView] = useState<ColourView>({ busy: false, said: null, problem: null, state: device.state ?? {} });
  const start = useMemo(() => startValues(device.state), [device.state]);
  const [kelvin, setKelvin] = useState(start.kelvin);
  const [brightness, setBrightness] = useState(start.brightness);
  const [hsv, setHsv] = useState<Hsv>(start.hsv);
  const [hexText, setHexText] = useState(() => hsvToHex(start.hsv));
  const stateRef = useRef(view.state);
  stateRef.current = view.state;
  const latest = useRef({ device, onChanged });
  latest.current = { device, onChanged };
  const rootRef = useRef<HTMLDivElement>(null);

  const { sends, colour, warmth, light } = useMemo(() => {
    const s = colourSends({
      send: (kind: ColourKind, value) => api.homeColour<ColourReply>(latest.current.device.id, { kind, value }),
      current: () => stateRef.current,
      show: (patch) => setView((v) => ({ ...v, ...patch })),
      changed: (state) => latest.current.onChanged({ ...latest.current.device, state }),
    });
    return {
      sends: s,
      colour: new DelayedSender<string>((hex) => void s.send('color', hex)),
      warmth: new DelayedSender<number>((k) => void s.send('color_temp', k)),
      light: new DelayedSender<number>((b) => void s.send('brightness', b)),
    };
  }, []);
  useEffect(() => sends.attach(), [sends]);
  useEffect(() => rootRef.current?.focus(), []);

  // A reply's state replaces whatever it carries.
  useEffect(() => {
    const st = view.state;
    if (Number.isFinite(st.kelvin)) setKelvin(Number(st.kelvin));
    if (Number.isFinite(st.brightness)) setBrightness(Math.round(Number(st.brightness)));
    if (isHex(st.hex)) setHsv(hexToHsv(st.hex));
  }, [view.state]);
  useEffect(() => setHexText(hsvToHex(hsv)), [hsv]);

  const setSv = (s: number, v: number, release: boolean) => {
    const next = { ...hsv, ...clampSv(s, v) };
    setHsv(next);
    if (release) colour.release(hsvToHex(next));
    else colour.move(hsvToHex(next));
  };
  const fromPointer = (e: PointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    setSv((e.clientX - r.left) / (r.width || 1), 1 - (e.clientY - r.top) / (r.height || 1), false);
  };
  const onSvKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? SV_STEP_SHIFT : SV_STEP;
    const delta: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
    const d = delta[e.key];
    if (!d) return;
    e.preventDefault();
    setSv(hsv.s + d[0], hsv.v + d[1], true);
  };
  const pickSwatch = (sw: Swatch) =>
    void (sw.kind === 'white' ? sends.send('color_temp', sw.kelvin ?? DEFAULT_KELVIN) : sends.send('color', sw.hex));

  const members = device.state?.members;
  const group = device.kind === 'light_group';
  const note = capabilityNote(caps);
  const rNote = group ? roomNote(members) : null;
  const preview = group ? (device.state?.preview ?? []) : [];
  const hex = hsvToHex(hsv);
  const pure = hsvToHex({ h: hsv.h, s: 1, v: 1 });
  const k = Math.min(range.max, Math.max(range.min, kelvin));
  const status = view.busy ? T.sending : view.problem ? null : view.said;

  return (
    <div
      ref={rootRef}
      className="colour-popover"
      role="dialog"
      aria-label={T.controlFor(controls.label, device.name)}
      tabIndex={-1}
      onKeyDown={(e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        e.stopPropagation();
        onClose();
      }}
    >
      <div className="colour-head">
        <strong>{device.name}</strong>
        <button type="button" className="link-button" aria-label={T.closeColour} onClick={onClose}>
          {T.done}
        </button>
      </div>
      {note && <p className="muted small" data-testid="capability-note">{note}</p>}
      {rNote && <p className="muted small" data-testid="room-note">{rNote}</p>}
      {!controls.any && <p className="muted small">{T.nothingApplies}</p>}
      {preview.length > 0 && (
        <div className="colour-dots" aria-label={T.roomLights}>
          {preview.map((c, i) => (
            <span key={i} className="colour-dot" style={{ background: c }} />
          ))}
        </div>
      )}
      {controls.palette && (
        <>
          <div className="colour-swatches" role="group" aria-label={T.presets}>
            {swatches.map((sw) => (
              <button key={sw.id} type="button" className="kc-plain colour-swatch" style={{ background: sw.hex }} title={sw.label} aria-label={sw.label} disabled={view.busy} onClick={() => pickSwatch(sw)} />
            ))}
          </div>
          <div
            className="colour-sv"
            role="slider"
            tabIndex={0}
            aria-label={T.svLabel}
            aria-valuetext={T.svValue(hsv.s, hsv.v)}
            style={{ background: `linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, ${pure})` }}
            onPointerDown={(e) => {
              e.currentTarget.setPointerCapture?.(e.pointerId);
              fromPointer(e);
            }}
            onPointerMove={(e) => e.buttons && fromPointer(e)}
            onPointerUp={() => colour.release()}
            onKeyDown={onSvKey}
          >
            <span className="colour-sv-dot" style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%` }} />
          </div>
          <input
            type="range"
            className="kc-range colour-hue"
            min={0}
            max={359}
            value={Math.round(hsv.h)}
            aria-label={T.hue}
            onChange={(e) => {
              const next = { ...hsv, h: Number(e.target.value) };
              setHsv(next);
              colour.move(hsvToHex(next));
            }}
            onPointerUp={() => colour.release()}
            onKeyUp={() => colour.release()}
          />
          <input
            type="text"
            className="field colour-hex"
            aria-label={T.hex}
            value={hexText}
            spellCheck={false}
            onChange={(e) => {
              const typed = e.target.value.trim();
              setHexText(e.target.value);
              if (!isHex(typed)) return;
              setHsv(hexToHsv(typed));
              colour.release(typed);
            }}
          />
          <span className="colour-current" style={{ background: hex }} aria-hidden="true" />
        </>
      )}
      {controls.warmth && (
        <SliderRow
          label={T.warmth}
          note={T.warmthValue(k, range.min, range.max)}
          min={range.min}
          max={range.max}
          step={50}
          value={k}
          track={`linear-gradient(to right, ${kelvinToHex(range.min)}, ${kelvinToHex(range.max)})`}
          set={setKelvin}
          sender={warmth}
        />
      )}
      {controls.brightness && <SliderRow label={T.brightness} note={`${brightness}%`} min={1} max={100} step={1} value={brightness} set={setBrightness} sender={light} />}
      <p className="muted small" role="status">
        {status}
      </p>
      {view.problem && (
        <p className="error-line" role="alert">
          {view.problem}
        </p>
      )}
    </div>
  );
}
