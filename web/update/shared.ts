// The one controller per page, shared by the banner host and the About section, and the view
// they both render.

import { useSyncExternalStore } from 'react';
import { invoke } from '../core/native';
import { Notifier, pageStorage } from '../core/stores';
import { INITIAL_VIEW, NO_WORK, UpdateController, type UpdateView, type WorkRecord } from './controller';
import { setUpdateReady } from './readyFlag';

// What the banner host last rendered; the controller reads it when it restarts.
const rendered = { work: NO_WORK, conversationId: null as string | null, draft: (): string => '' };

let controller: UpdateController | null = null;

class SharedView extends Notifier {
  view: UpdateView = INITIAL_VIEW;

  show(next: UpdateView): void {
    this.view = next;
    setUpdateReady(next.phase === 'ready');
    this.changed();
  }
}

const shared = new SharedView();
const changed = (next: UpdateView): void => shared.show(next);

export function updateController(): UpdateController {
  controller ??= new UpdateController({
    shell: { check: () => invoke('update_check'), install: () => invoke('update_install_now') },
    store: pageStorage(),
    work: () => rendered.work,
    state: () => ({ conversationId: rendered.conversationId, draft: rendered.draft() }),
    changed,
  });
  return controller;
}

export function setRendered(work: WorkRecord, conversationId: string | null, draft: () => string): void {
  rendered.work = work;
  rendered.conversationId = conversationId;
  rendered.draft = draft;
}

export function useUpdateView(): UpdateView {
  return useSyncExternalStore(shared.subscribe, () => shared.view);
}

/** Forgets the page's controller and view (tests only). */
export function resetSharedForTests(): void {
  controller?.stop();
  controller = null;
  changed(INITIAL_VIEW);
}
