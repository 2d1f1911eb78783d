// One open film: loading it, acting on it, and the single reload chain that keeps it fresh while
// Korvi works. Every load (first, after a step, or in the background) re-arms the same timer, so
// steps never stack chains of their own.

import { type FilmsClient, FilmsError, isFilm } from './filmsClient';
import { failureText, isNetworkish, stillWorking } from './rules';
import { FILMS_TEXT } from './texts';
import type { Film } from './types';

export const RELOAD_MS = 2500;

export interface FilmView {
  film: Film | null;
  loadError: string;
  problem: string;
  busy: boolean;
}

export class FilmSession {
  private view: FilmView = { film: null, loadError: '', problem: '', busy: false };
  private timer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;

  constructor(
    private readonly client: FilmsClient,
    private readonly id: string,
    private readonly onChange: (view: FilmView) => void,
  ) {}

  get state(): FilmView {
    return this.view;
  }

  open(): void {
    // A view may close and open the same session again (React runs effects twice in development).
    this.closed = false;
    void this.load(false);
  }

  close(): void {
    this.closed = true;
    this.clearTimer();
  }

  private set(patch: Partial<FilmView>): void {
    if (this.closed) return;
    this.view = { ...this.view, ...patch };
    this.onChange(this.view);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private arm(): void {
    this.clearTimer();
    if (this.closed) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.load(true);
    }, RELOAD_MS);
  }

  private show(film: Film): void {
    this.set({ film, loadError: '' });
    if (stillWorking(film)) this.arm();
    else this.clearTimer();
  }

  async load(background: boolean): Promise<void> {
    try {
      this.show(await this.client.get(this.id));
    } catch (err) {
      if (this.closed) return;
      if (background && isNetworkish(err)) return this.arm();
      const text = failureText(err);
      if (this.view.film) this.set({ problem: text });
      else this.set({ loadError: text || FILMS_TEXT.cantOpen });
    }
  }

  /** One studio step; true when it worked. Deleting the film ends the session instead of reading it again. */
  async act(method: string, subPath: string, body?: unknown): Promise<boolean> {
    this.set({ busy: true, problem: '' });
    try {
      const reply = await this.client.send(this.id, method, subPath, body);
      if (method === 'DELETE' && subPath === '') this.close();
      else if (isFilm(reply)) this.show(reply);
      else await this.load(false);
      return true;
    } catch (err) {
      this.set({ problem: failureText(err) });
      if (err instanceof FilmsError && err.kind === 'busy') await this.load(false);
      return false;
    } finally {
      this.set({ busy: false });
    }
  }
}
