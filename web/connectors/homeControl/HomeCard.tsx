// The home section of the workspace panel: rooms with their lights, climate, locks and doors,
// scenes and the morning routine, kept fresh while the home is connected.

import { Home, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useCollapsed } from '../../core/stores';
import { ChevronToggle } from '../../core/ui';
import { ColourPopover } from './ColourPopover';
import { ClimateRow, DeviceRow, HomeGroup, SecurityRow } from './HomeRows';
import { homeTexts as T, stateSummary } from './homeText';
import type { HomeDevice, HomeView } from './homeTypes';
import { useLightProgress } from './lightProgress';
import { MorningRoutine } from './MorningRoutine';
import { ScenesGroup } from './ScenesGroup';
import { ProblemLine } from './useHomeAction';
import './home.css';

export const HOME_RELOAD_MS = 15_000;

export interface HomeCardProps {
  forced?: boolean;
  onAskKorvi(text: string): void;
  projectId?: string | null;
}

function replaceDevice(view: HomeView, changed: HomeDevice): HomeView {
  const summary = stateSummary(changed.state);
  return {
    ...view,
    rooms: view.rooms?.map((r) => ({
      ...r,
      devices: r.devices.map((d) => (d.id === changed.id ? { ...d, state: changed.state, summary } : d)),
    })),
  };
}

export function HomeCard({ forced = false, onAskKorvi, projectId = null }: HomeCardProps) {
  const [view, setView] = useState<HomeView | null>(null);
  const [firstFailure, setFirstFailure] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [toggling, setToggling] = useState<ReadonlySet<string>>(new Set());
  const [openId, setOpenId] = useState<string | null>(null);
  const [collapsed, toggleCollapsed] = useCollapsed('home', true);
  const hasView = useRef(false);

  const load = useCallback(async () => {
    try {
      const v = await api.home<HomeView>(projectId);
      hasView.current = true;
      setView(v ?? {});
      setFirstFailure(null);
      setError(null);
    } catch (e) {
      if (hasView.current) setError(errorText(e, T.loadFailed));
      else setFirstFailure(errorText(e, T.loadFailed));
    }
  }, [projectId]);

  useEffect(() => {
    void load();
  }, [load]);

  const connected = (view?.connections?.length ?? 0) > 0;
  useEffect(() => {
    if (!connected) return;
    const timer = setInterval(() => {
      if (!document.hidden) void load();
    }, HOME_RELOAD_MS);
    return () => clearInterval(timer);
  }, [connected, load]);

  const progress = useLightProgress(connected && !collapsed, 1000);

  if (firstFailure !== null && !view)
    return (
      <section className="ws-card home-card" data-testid="home-load-problem" role="alert">
        <strong>{T.title}</strong>
        <p>
          {firstFailure}
          <button type="button" className="link-button" onClick={() => void load()}>
            {T.tryAgain}
          </button>
        </p>
      </section>
    );
  if (!view || (!connected && !forced)) return null;

  const toggle = async (d: HomeDevice) => {
    setToggling((s) => new Set(s).add(d.id));
    try {
      await api.toggleHomeDevice(d.id);
      setError(null);
      await load();
    } catch (e) {
      setError(errorText(e, T.didntWork));
    } finally {
      setToggling((s) => {
        const next = new Set(s);
        next.delete(d.id);
        return next;
      });
    }
  };

  const turnOnProject = async () => {
    if (!projectId) return;
    try {
      await api.setProjectHome(projectId, true);
      await load();
    } catch (e) {
      setError(errorText(e, T.didntWork));
    }
  };

  const thermostats = view.thermostats ?? [];
  const security = view.security ?? [];
  return (
    <section className={collapsed ? 'ws-card home-card collapsed' : 'ws-card home-card'} data-testid="home-card">
      <div className="home-card-head">
        <ChevronToggle collapsed={collapsed} onToggle={toggleCollapsed} label={T.title}>
          <Home size={15} aria-hidden="true" />
          <strong>{T.title}</strong>
        </ChevronToggle>
        <button type="button" className="icon-btn" title={T.refresh} aria-label={T.refreshLabel} onClick={() => void load()}>
          <RefreshCw size={14} aria-hidden="true" />
        </button>
      </div>
      {!collapsed && (
        <div className="home-card-body">
          <p className="muted small" data-testid="hue-progress" role="status">
            {progress}
          </p>
          <ProblemLine text={error} />
          {view.project_home?.enabled === false && (
            <p className="muted small">
              {T.projectOff}
              {projectId && (
                <button type="button" className="link-button" onClick={() => void turnOnProject()}>
                  {T.turnOn}
                </button>
              )}
            </p>
          )}
          {!connected && <p className="muted small">{T.noConnections}</p>}
          {(view.rooms ?? []).map((room) => (
            <HomeGroup key={room.name} id={room.name} name={room.name} count={room.devices.length}>
              {room.devices.map((d) => (
                <DeviceRow
                  key={d.id}
                  device={d}
                  toggling={toggling.has(d.id)}
                  open={openId === d.id}
                  onToggle={() => void toggle(d)}
                  onOpen={() => setOpenId((o) => (o === d.id ? null : d.id))}
                  popover={
                    <ColourPopover device={d} swatches={view.swatches ?? []} onChanged={(c) => setView((v) => v && replaceDevice(v, c))} onClose={() => setOpenId(null)} />
                  }
                />
              ))}
            </HomeGroup>
          ))}
          {thermostats.length > 0 && (
            <HomeGroup id={T.climate} name={T.climate} count={thermostats.length}>
              {thermostats.map((t) => (
                <ClimateRow key={t.id} t={t} onAsk={onAskKorvi} />
              ))}
            </HomeGroup>
          )}
          {security.length > 0 && (
            <HomeGroup id={T.locks} name={T.locks} count={security.length}>
              {security.map((s) => (
                <SecurityRow key={s.id} s={s} onAsk={onAskKorvi} />
              ))}
            </HomeGroup>
          )}
          <ScenesGroup saved={view.saved_scenes ?? []} hue={view.scenes ?? []} reload={load} />
          <MorningRoutine routine={view.routine} saved={view.saved_scenes ?? []} reload={load} />
        </div>
      )}
    </section>
  );
}
