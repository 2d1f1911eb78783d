// The main screen's side of schedules: the sidebar's list,
// the editor dialog, and one reload path that every change goes through.

import { type ReactNode, useCallback, useMemo, useRef, useState } from 'react';
import { type Schedule } from './rules';
import { SCHEDULES_CHANGED } from './ScheduleCards';
import { ScheduleEditor } from './ScheduleEditor';
import { ScheduleList } from './ScheduleList';
import { api } from '../../core/apiTable';

/** The card passed to `onEditSchedule`: the schedule to edit and whether saving approves it. */
export interface ScheduleEditAsk {
  type: 'schedule_edit';
  schedule: Schedule;
  activate: boolean;
}

export interface SchedulesHost {
  /** Reloads the list and tells every schedule card to look again. */
  changed: () => void;
  edit: (schedule: Schedule, activate: boolean) => void;
  /** The sidebar's Scheduled list. */
  list: ReactNode;
  /** The open editor, or null. */
  editor: ReactNode;
  /** Rises each time something asks for the sidebar's Scheduled section. */
  scheduledAsk: number;
  openScheduled: () => void;
}

export function useSchedulesHost(o: { schedules: unknown[]; setSchedules: (list: unknown[]) => void; openChat: (id: string) => void }): SchedulesHost {
  const [editing, setEditing] = useState<{ schedule: Schedule; activate: boolean } | null>(null);
  const [scheduledAsk, setScheduledAsk] = useState(0);
  const setRef = useRef(o.setSchedules);
  setRef.current = o.setSchedules;
  const chatRef = useRef(o.openChat);
  chatRef.current = o.openChat;
  const openChat = useCallback((id: string) => chatRef.current(id), []);

  const changed = useCallback(() => {
    void api.schedules().then((s) => setRef.current(Array.isArray(s) ? s : []), () => {});
    window.dispatchEvent(new Event(SCHEDULES_CHANGED));
  }, []);
  const edit = useCallback((schedule: Schedule, activate: boolean) => setEditing({ schedule, activate }), []);
  const close = useCallback(() => setEditing(null), []);
  const openScheduled = useCallback(() => setScheduledAsk((n) => n + 1), []);

  const list = useMemo(
    () => <ScheduleList schedules={o.schedules as Schedule[]} onOpenChat={openChat} onEdit={(s) => edit(s, false)} onChanged={changed} />,
    [o.schedules, openChat, edit, changed],
  );
  const editor = editing ? (
    <ScheduleEditor key={editing.schedule.id} schedule={editing.schedule} activate={editing.activate} onClose={close} onSaved={changed} />
  ) : null;
  return { changed, edit, list, editor, scheduledAsk, openScheduled };
}
