// The sidebar's Scheduled section: one row per schedule with its switch, next run, last result and
// actions. A failed action leaves the row as it was.

import { CalendarClock, Clock, Pencil, Play, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { Switch } from '../../core/ui';
import { lastRunLine, type Schedule } from './rules';
import { SCHEDULE_TEXT as T } from './texts';
import './schedules.css';

export interface ScheduleListProps {
  schedules: Schedule[];
  onOpenChat: (conversationId: string) => void;
  onEdit: (schedule: Schedule) => void;
  onChanged: () => void;
}

export function ScheduleList({ schedules, onOpenChat, onEdit, onChanged }: ScheduleListProps) {
  const confirm = useConfirm();
  const [busy, setBusy] = useState<Record<string, boolean>>({});

  const act = async (id: string, call: () => Promise<unknown>) => {
    setBusy((b) => ({ ...b, [id]: true }));
    try {
      await call();
      onChanged();
    } catch {
      // The row stays as it was.
    } finally {
      setBusy((b) => ({ ...b, [id]: false }));
    }
  };

  if (!schedules.length) return <p className="sidebar-empty">{T.empty}</p>;

  return (
    <>
      {schedules.map((s) => {
        const name = s.name || 'A schedule';
        const on = s.enabled !== false;
        const cloud = s.runs_on === 'cloud';
        const chat = s.conversation_id ?? null;
        const last = lastRunLine(s.last_run);
        const rowBusy = busy[s.id] === true;
        const remove = async () => {
          if (await confirm({ title: T.deleteTitle, body: T.deleteBody(name), confirmLabel: T.delete, danger: true }))
            await act(s.id, () => api.deleteSchedule(s.id));
        };
        return (
          <div key={s.id} className={on ? 'schedule-row' : 'schedule-row paused'} data-testid="schedule-row">
            <div className="schedule-row-head">
              <button type="button" className="kc-plain schedule-name" title={T.openChat} disabled={!chat} onClick={() => chat && onOpenChat(chat)}>
                <CalendarClock size={13} aria-hidden="true" /> {name}
              </button>
              <Switch checked={on} label={T.onOff(name, on)} disabled={rowBusy} onChange={(v) => void act(s.id, () => api.updateSchedule(s.id, { enabled: v }))} />
            </div>
            {s.description && <p className="schedule-line">{s.description}</p>}
            {cloud && <p className="schedule-line">{T.cloud}</p>}
            <p className="schedule-line">
              {on ? (
                <>
                  <Clock size={11} aria-hidden="true" /> {T.next(s.next_runs?.[0]?.label || '—')}
                </>
              ) : (
                T.paused
              )}
            </p>
            <button
              type="button"
              className={`kc-plain schedule-last tone-${last.tone}`}
              title={T.openResult}
              disabled={!s.last_run?.message_id || !chat}
              onClick={() => chat && onOpenChat(chat)}
            >
              {last.text}
            </button>
            <div className="schedule-actions">
              {!cloud && (
                <button type="button" className="link-btn" disabled={rowBusy} onClick={() => void act(s.id, () => api.runSchedule(s.id))}>
                  <Play size={11} aria-hidden="true" /> {T.runNow}
                </button>
              )}
              {!cloud && (
                <button type="button" className="link-btn" disabled={rowBusy} onClick={() => onEdit(s)}>
                  <Pencil size={11} aria-hidden="true" /> {T.edit}
                </button>
              )}
              <button type="button" className="link-btn danger" disabled={rowBusy} onClick={() => void remove()}>
                <Trash2 size={11} aria-hidden="true" /> {T.delete}
              </button>
            </div>
          </div>
        );
      })}
    </>
  );
}
