// The rows of the home card: a light or room group with its switch and colour button, a thermostat,
// a lock or door, and the foldable group that holds them.

import { Lightbulb, Lock, Palette, Thermometer } from 'lucide-react';
import type { ReactNode } from 'react';
import { updatedAgo, securityAction } from '../../core/helpers';
import { useCollapsed } from '../../core/stores';
import { ChevronToggle } from '../../core/ui';
import { capabilityNote, isHex, lightControls } from './colour';
import { homeTexts as T, thermostatLine } from './homeText';
import type { HomeDevice, SecurityDevice, Thermostat } from './homeTypes';

export function HomeGroup({ id, name, count, children }: { id: string; name: string; count: number; children: ReactNode }) {
  const [collapsed, toggle] = useCollapsed(`home:${id}`, false);
  return (
    <section className="home-group">
      <div className="home-group-head">
        <ChevronToggle collapsed={collapsed} onToggle={toggle} label={name}>
          <span>{name}</span>
        </ChevronToggle>
        {collapsed && <small className="muted">{count}</small>}
      </div>
      {!collapsed && <div className="home-group-body">{children}</div>}
    </section>
  );
}

const ageLine = (label: string | undefined, at: string | null | undefined) => `${label ?? ''} · ${updatedAgo(at)}`;

export function DeviceRow(props: {
  device: HomeDevice;
  toggling: boolean;
  open: boolean;
  onToggle(): void;
  onOpen(): void;
  popover: ReactNode;
}) {
  const { device: d } = props;
  const on = d.state?.on === true;
  const controls = lightControls(d.state?.caps);
  const note = capabilityNote(d.state?.caps);
  const lightish = d.kind === 'light' || d.kind === 'light_group';
  const name = d.kind === 'light_group' ? T.allLights : d.name;
  return (
    <div className="home-row" data-testid={`home-device-${d.id}`}>
      <div className="home-row-main">
        <Lightbulb size={16} aria-hidden="true" className={on ? 'home-bulb lit' : 'home-bulb'} style={on && isHex(d.state?.hex) ? { color: d.state?.hex ?? undefined } : undefined} />
        <div className="home-row-text">
          <span>{name}</span>
          <small className="muted">
            {ageLine(d.platform_label, d.updated_at)}
            {d.state?.reachable === false && T.unreachable}
          </small>
          {note && <small className="muted" data-testid="light-caps">{note}</small>}
          {d.summary && <small>{d.summary}</small>}
        </div>
        {lightish && controls.any && (
          <button
            type="button"
            className="icon-btn"
            aria-label={T.controlFor(controls.label, name)}
            title={controls.label}
            aria-expanded={props.open}
            onClick={props.onOpen}
          >
            <Palette size={15} aria-hidden="true" />
          </button>
        )}
        {d.toggle && (
          <button
            type="button"
            className={on ? 'kc-plain home-toggle on' : 'kc-plain home-toggle'}
            role="switch"
            aria-checked={on}
            aria-label={T.switchLabel(name, on)}
            disabled={props.toggling}
            onClick={props.onToggle}
          >
            <span className="home-toggle-knob" />
          </button>
        )}
      </div>
      {props.open && props.popover}
    </div>
  );
}

export function ClimateRow({ t, onAsk }: { t: Thermostat; onAsk(text: string): void }) {
  const now = thermostatLine(t.state);
  return (
    <div className="home-row">
      <div className="home-row-main">
        <Thermometer size={16} aria-hidden="true" />
        <div className="home-row-text">
          <span>
            {t.name}
            {now && ` · ${now}`}
          </span>
          <small className="muted">{ageLine(t.platform_label, t.updated_at)}</small>
        </div>
        <button type="button" className="link-button" onClick={() => onAsk(T.setThe(t.name))}>
          {T.askKorvi}
        </button>
      </div>
    </div>
  );
}

export function SecurityRow({ s, onAsk }: { s: SecurityDevice; onAsk(text: string): void }) {
  return (
    <div className="home-row">
      <div className="home-row-main">
        <Lock size={16} aria-hidden="true" />
        <div className="home-row-text">
          <span>{s.name}</span>
          <small className="muted">{ageLine(s.platform_label, s.updated_at)}</small>
          {s.summary && <small>{s.summary}</small>}
        </div>
        <button type="button" className="link-button" title={T.asksEveryTime} onClick={() => onAsk(securityAction(s.kind, s.name, s.summary))}>
          {T.askKorvi}
        </button>
      </div>
    </div>
  );
}
