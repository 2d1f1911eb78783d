import { describe, expect, it } from 'vitest';
import { escapeStep, shortcutFor } from './shortcuts';

const key = (k: string, mods: Partial<Record<'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key: k,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcuts', () => {
  it.each([
    [key('n', { metaKey: true }), 'newChat'],
    [key('N', { ctrlKey: true }), 'newChat'],
    [key('k', { metaKey: true }), 'search'],
    [key('u', { metaKey: true }), 'attach'],
    [key('u', { metaKey: true, altKey: true }), null],
    [key('C', { metaKey: true, shiftKey: true }), 'copyChat'],
    [key('c', { metaKey: true }), null],
    [key('r', { metaKey: true }), 'refresh'],
    [key('R', { metaKey: true, shiftKey: true }), 'hardReload'],
    [key('n', { metaKey: true, shiftKey: true }), null],
    [key('n'), null],
    [key('q', { ctrlKey: true }), 'quit'],
    [key('q', { ctrlKey: true, shiftKey: true }), null],
    [key(',', { ctrlKey: true }), 'settings'],
    [key('/', { ctrlKey: true }), 'shortcuts'],
    [key('/', { ctrlKey: true, shiftKey: true }), 'shortcuts'],
    [key('/', { ctrlKey: true, altKey: true }), null],
    [key('q'), null],
    [key('Escape'), 'escape'],
    [key('Escape', { metaKey: true }), null],
  ])('%j -> %s', (e, action) => {
    expect(shortcutFor(e)).toBe(action);
  });
});

describe('Escape order', () => {
  const calm = { dialogOpen: false, overlayOpen: false, computerControl: false, viewerOpen: false, drawerShown: false };
  it.each([
    ['the file viewer first', { viewerOpen: true, drawerShown: true }, 'closeViewer'],
    ['then the drawer', { drawerShown: true }, 'closeDrawer'],
    ['a popover inside the settings dialog: the topmost', { dialogOpen: true, overlayOpen: true, viewerOpen: true }, 'closeTop'],
    ['left alone while Korvi controls the computer', { computerControl: true, overlayOpen: true }, 'none'],
    ['nothing to close', {}, 'none'],
  ])('%s', (_name, over, step) => {
    expect(escapeStep({ ...calm, ...over })).toBe(step);
  });
});
