// The chat's choices in the "+" menu (skills and connectors on or off for this chat): the menu
// data, toggles made before and while it loads, and one save at a time.
//
// A save that failed is not left blocking: the next send saves the chat's choices again, once,
// and only refuses when that save fails too.

import { Notifier } from '../../core/stores';

export interface PlusSkill {
  id?: string;
  name?: string;
  title?: string;
  summary?: string;
  on?: boolean;
}

export interface PlusConnector {
  id: string;
  name?: string;
  on?: boolean;
  detail?: string;
  fixed?: boolean;
}

export interface PlusData {
  skills: PlusSkill[];
  connectors: PlusConnector[];
  featured?: unknown[];
  connect?: unknown[];
  projects?: unknown[];
  project_id?: unknown;
}

export type ChoicePart = 'skills' | 'connectors';

export interface Choices {
  skills: Record<string, boolean>;
  connectors: Record<string, boolean>;
}

/** What the send path asks of the open chat's choices. */
export interface ChoicesLink {
  settled(): Promise<boolean>;
  held(): Choices | null;
}

export interface ChoicesBackend {
  load(place: string | null): Promise<PlusData>;
  save(place: string, choices: Choices): Promise<unknown>;
}

export const SAVE_FAILED_LINE = "That choice couldn't be saved.";

export const skillKey = (s: PlusSkill): string => s.id ?? s.name ?? '';

export function choicesOf(data: PlusData): Choices {
  const skills: Record<string, boolean> = {};
  const connectors: Record<string, boolean> = {};
  for (const s of data.skills) if (skillKey(s)) skills[skillKey(s)] = s.on === true;
  for (const c of data.connectors) connectors[c.id] = c.on === true;
  return { skills, connectors };
}

interface Toggle {
  seq: number;
  part: ChoicePart;
  key: string;
  on: boolean;
}

function applyToggle(data: PlusData, t: Toggle): PlusData {
  if (t.part === 'skills') {
    return { ...data, skills: data.skills.map((s) => (skillKey(s) === t.key ? { ...s, on: t.on } : s)) };
  }
  return { ...data, connectors: data.connectors.map((c) => (c.id === t.key ? { ...c, on: t.on } : c)) };
}

const sameChoices = (a: Choices, b: Choices) => JSON.stringify(a) === JSON.stringify(b);

function normalise(raw: unknown): PlusData {
  const r = raw && typeof raw === 'object' ? (raw as Partial<PlusData>) : {};
  return {
    ...r,
    skills: Array.isArray(r.skills) ? r.skills : [],
    connectors: Array.isArray(r.connectors) ? r.connectors.filter((c) => c && typeof c.id === 'string') : [],
  };
}

export class ChatChoicesStore extends Notifier {
  data: PlusData | null = null;
  error = '';
  loadFailed = false;
  private fresh = false;
  /** Every toggle of this chat, numbered in order (a chat sees a handful). */
  private log: Toggle[] = [];
  private seq = 0;
  private readSeq = 0;
  /** The newest toggle a successful save covered. */
  private confirmedSeq = 0;
  private running: Promise<void> | null = null;
  private waiting: Choices | null = null;
  private lastFailed = false;

  constructor(
    private readonly backend: ChoicesBackend,
    readonly place: string | null,
    readonly privateChat = false,
  ) {
    super();
  }

  /** Reads the menu data; a read that a newer read overtook is dropped. */
  async read(): Promise<void> {
    const mine = ++this.readSeq;
    const startedAt = this.seq;
    let server: PlusData;
    try {
      server = normalise(await this.backend.load(this.place));
    } catch {
      if (mine !== this.readSeq) return;
      this.loadFailed = true;
      return this.changed();
    }
    if (mine !== this.readSeq) return;
    // Laid over the server's data: toggles made after the read started (the server may not have
    // seen them) and toggles no save has confirmed (made early, failed, or in a private chat).
    let data = server;
    for (const t of this.log) if (t.seq > startedAt || t.seq > this.confirmedSeq) data = applyToggle(data, t);
    this.data = data;
    this.fresh = true;
    this.loadFailed = false;
    this.changed();
    // A failed save is retried by the next send, not here, so a failing backend is not hammered.
    if (!this.privateChat && this.place && !this.lastFailed && !sameChoices(choicesOf(data), choicesOf(server))) {
      this.enqueue(choicesOf(data));
    }
  }

  toggle(part: ChoicePart, key: string, on: boolean): void {
    if (!this.data) return;
    const t: Toggle = { seq: ++this.seq, part, key, on };
    this.data = applyToggle(this.data, t);
    this.log.push(t);
    this.changed();
    if (this.privateChat) return;
    // Before the data was read, the toggle waits in the log for the read to lay it over and save it.
    if (this.fresh) this.enqueue(choicesOf(this.data));
  }

  private enqueue(choices: Choices): void {
    if (!this.place) return;
    // A newer save replaces one that has not started.
    this.waiting = choices;
    if (!this.running) this.running = this.drain();
  }

  private async drain(): Promise<void> {
    while (this.waiting) {
      const choices = this.waiting;
      this.waiting = null;
      const savedUpTo = this.seq;
      try {
        await this.backend.save(this.place!, choices);
        this.lastFailed = false;
        this.confirmedSeq = Math.max(this.confirmedSeq, savedUpTo);
        if (this.error) {
          this.error = '';
          this.changed();
        }
      } catch {
        this.waiting = null;
        this.lastFailed = true;
        this.error = SAVE_FAILED_LINE;
        this.fresh = false;
        this.changed();
        void this.read();
      }
    }
    this.running = null;
  }

  /** A private chat's choices, which are never saved: the send path carries them. */
  held(): Choices | null {
    return this.privateChat && this.data ? choicesOf(this.data) : null;
  }

  /**
   * For the send path: true once nothing waits and the last save worked. After a failed save the
   * chat's choices are saved again once here; false when that fails too.
   */
  async settled(): Promise<boolean> {
    if (this.privateChat) return true;
    while (this.running) await this.running;
    if (!this.lastFailed) return true;
    if (this.data && this.place) {
      this.enqueue(choicesOf(this.data));
      while (this.running) await this.running;
    }
    return !this.lastFailed;
  }
}
