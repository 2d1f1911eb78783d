import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FilmsClient } from './filmsClient';
import { FilmStudio } from './FilmStudio';
import type { Film } from './types';

const clientFor = (film: Film): FilmsClient => ({
  status: vi.fn(),
  list: vi.fn(),
  get: vi.fn(async () => film),
  start: vi.fn(),
  send: vi.fn(async () => film),
  media: () => null,
});

const shots = [1, 2, 3].map((number) => ({ number, seconds: 4, action: `Shot ${number} action`, status: 'still_ready' }));

afterEach(cleanup);

describe('the film studio', () => {
  it('opens a film at render on the Shots tab with the render button at its top', async () => {
    render(<FilmStudio client={clientFor({ id: 'f1', stage: 'render', title: 'Storm', shots })} filmId="f1" onGone={() => {}} />);
    expect(await screen.findByRole('button', { name: 'Render all 3 shots' }, { timeout: 10_000 })).toBeTruthy();
    expect(screen.getByRole('tab', { name: /Shots/ }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tab', { name: /Storyboard/ }).getAttribute('data-state')).toBe('done');
  });

  it('shows the shots of a stopped film as stopped', async () => {
    const stopped = { id: 'f1', stage: 'shots', working: false, problem: 'Stopped by you.', shots: shots.map((s) => ({ ...s, status: 'rendering' })) };
    render(<FilmStudio client={clientFor(stopped)} filmId="f1" onGone={() => {}} />);
    expect(await screen.findAllByText('Stopped', {}, { timeout: 10_000 })).toHaveLength(3);
  });
});
