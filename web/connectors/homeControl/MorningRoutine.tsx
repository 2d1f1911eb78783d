// The morning routine: a saved scene that turns on by itself at a time, with an optional sunrise.

import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useCollapsed } from '../../core/stores';
import { ChevronToggle } from '../../core/ui';
import { homeTexts as T, routineLine } from './homeText';
import type { Routine, SavedScene } from './homeTypes';
import { useHomeAction } from './useHomeAction';

const SUNRISES = [0, 5, 10, 15, 20, 30];

function RoutineForm({ saved, run, busy }: { saved: readonly SavedScene[]; run: ReturnType<typeof useHomeAction>['run']; busy: boolean }) {
  const [scene, setScene] = useState(saved[0]?.id ?? '');
  const [time, setTime] = useState('07:00');
  const [days, setDays] = useState('weekdays');
  const [sunrise, setSunrise] = useState(10);
  const [skip, setSkip] = useState(true);
  const chosen = saved.some((s) => s.id === scene) ? scene : (saved[0]?.id ?? '');
  return (
    <form
      className="home-routine-form"
      onSubmit={(e) => {
        e.preventDefault();
        void run('routine', async () => {
          await api.setHomeRoutine({ scene: chosen, time, days, sunrise_minutes: sunrise === 0 ? null : sunrise, skip_when_away: skip });
          return T.routineOn;
        });
      }}
    >
      <label>
        {T.scene}
        <select className="field" value={chosen} onChange={(e) => setScene(e.target.value)}>
          {saved.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        {T.time}
        <input className="field" type="time" value={time} onChange={(e) => setTime(e.target.value)} />
      </label>
      <label>
        {T.days}
        <select className="field" value={days} onChange={(e) => setDays(e.target.value)}>
          <option value="weekdays">{T.weekdays}</option>
          <option value="daily">{T.everyDay}</option>
        </select>
      </label>
      <label>
        {T.sunrise}
        <select className="field" value={sunrise} onChange={(e) => setSunrise(Number(e.target.value))}>
          {SUNRISES.map((n) => (
            <option key={n} value={n}>
              {n === 0 ? T.noSunrise : T.minutes(n)}
            </option>
          ))}
        </select>
      </label>
      <label>
        <input className="kc-check" type="checkbox" checked={skip} onChange={(e) => setSkip(e.target.checked)} />
        {T.skipAway}
      </label>
      <button className="kc-btn kc-dark kc-small" type="submit" disabled={!chosen || busy}>
        {T.turnOnRoutine}
      </button>
      <p className="muted small">{T.routineNote}</p>
    </form>
  );
}

export function MorningRoutine({ routine, saved, reload }: { routine: Routine | null | undefined; saved: readonly SavedScene[]; reload(): unknown }) {
  const [collapsed, toggle] = useCollapsed('home:Morning routine', true);
  const { busy, run, lines } = useHomeAction(reload);
  return (
    <section className="home-group">
      <div className="home-group-head">
        <ChevronToggle collapsed={collapsed} onToggle={toggle} label={T.routine}>
          <span>{T.routine}</span>
        </ChevronToggle>
      </div>
      {!collapsed && (
        <div className="home-group-body">
          {routine ? (
            <>
              <p data-testid="routine-line">{routineLine(routine)}</p>
              {Number(routine.sunrise_minutes) > 0 && (
                <button type="button" className="link-button" disabled={busy !== null} onClick={() => void run('sunrise', async () => (await api.stopSunrise<{ said?: string }>())?.said ?? null)}>
                  {T.stopSunrise}
                </button>
              )}
              <button type="button" className="link-button" disabled={busy !== null} onClick={() => void run('off', async () => (await api.removeHomeRoutine(), T.routineOff))}>
                {T.turnOff}
              </button>
            </>
          ) : saved.length ? (
            <RoutineForm saved={saved} run={run} busy={busy !== null} />
          ) : (
            <p className="muted small">{T.saveSceneFirst}</p>
          )}
          {lines}
        </div>
      )}
    </section>
  );
}
