import { describe, expect, it } from 'vitest';
import { computeLayout, dragSidebar, dragWorkspace, parsePanelSizes, toggleSidebar, workspaceShown, type PanelSizes } from './layout';
import { nextStick, showJump } from './scroll';

const sizes: PanelSizes = { sidebar: 272, workspace: 316, workspaceExpanded: 0 };
const base = { sizes, userCollapsed: false, keepSidebar: false, workspaceVisible: true, workspaceExpanded: false };

describe('column layout', () => {
  it.each([
    ['1200 wide, open panel: a 320 column, sidebar open', { windowWidth: 1200 }, { workspace: 'column', width: 320, sidebarAutoCollapsed: false }],
    ['1600 wide, expanded: 42 % of the window', { windowWidth: 1600, workspaceExpanded: true }, { workspace: 'column', width: 672, sidebarAutoCollapsed: false }],
    ['1000 wide: the sidebar collapses to make room', { windowWidth: 1000 }, { workspace: 'column', width: 320, sidebarAutoCollapsed: true }],
    ['user collapsed: only collapsed is tried, and it is not auto', { windowWidth: 1000, userCollapsed: true, workspaceExpanded: true }, { workspace: 'column', width: 348, sidebarAutoCollapsed: false }],
    ['keep-sidebar in 1000: no room, a drawer', { windowWidth: 1000, keepSidebar: true }, { workspace: 'drawer', width: 320, sidebarAutoCollapsed: false }],
    ['800 wide expanded: a drawer of the default expanded width', { windowWidth: 800, workspaceExpanded: true }, { workspace: 'drawer', width: 360, sidebarAutoCollapsed: true }],
    ['900 wide, a wide stored panel: the drawer is at most 560', { windowWidth: 900, workspaceExpanded: true, sizes: { ...sizes, workspaceExpanded: 700 } }, { workspace: 'drawer', width: 560, sidebarAutoCollapsed: false }],
    ['600 wide, a wide stored panel: the drawer is at most W - 80', { windowWidth: 600, workspaceExpanded: true, sizes: { ...sizes, workspaceExpanded: 700 } }, { workspace: 'drawer', width: 520, sidebarAutoCollapsed: true }],
    ['380 wide: the drawer never goes below 320', { windowWidth: 380 }, { workspace: 'drawer', width: 320, sidebarAutoCollapsed: true }],
    ['hidden panel in 850: the sidebar gives way', { windowWidth: 850, workspaceVisible: false }, { workspace: 'none', width: 0, sidebarAutoCollapsed: true }],
    ['hidden panel in 900: room enough', { windowWidth: 900, workspaceVisible: false }, { workspace: 'none', width: 0, sidebarAutoCollapsed: false }],
  ])('%s', (_name, input, layout) => {
    expect(computeLayout({ ...base, ...input })).toEqual(layout);
  });
});

describe('workspace visibility', () => {
  it.each([
    ['closed', false, true, { visible: false, expanded: false, overlay: true }],
    ['pinned', false, false, { visible: true, expanded: true, overlay: false }],
    ['open', true, false, { visible: true, expanded: true, overlay: false }],
    ['auto', false, true, { visible: false, expanded: false, overlay: true }],
    ['auto', true, true, { visible: true, expanded: true, overlay: true }],
    ['auto', false, false, { visible: true, expanded: false, overlay: false }],
  ] as const)('%s, busy %s, narrow %s', (state, busy, narrow, shown) => {
    expect(workspaceShown(state, busy, narrow)).toEqual(shown);
  });
});

describe('resize drags', () => {
  it.each([
    ['widens with the pointer', 272, 50, 1600, 0, 322],
    ['stops at 440', 272, 400, 2000, 0, 440],
    ['stops at 220', 272, -200, 1600, 0, 220],
    ['leaves the chat its 560 beside a panel', 272, 300, 1300, 400, 300],
  ])('sidebar %s', (_name, start, d, W, ws, width) => {
    expect(dragSidebar(start, d, W, ws)).toBe(width);
  });

  it.each([
    ['dragging left widens', 316, -100, 1600, 272, 416],
    ['never below 320', 400, 200, 1600, 272, 320],
    ['keeps the chat 560 wide', 316, -600, 1400, 272, 528],
    ['at most 70 % of the window', 316, -2000, 3000, 60, 2100],
  ])('workspace %s', (_name, start, d, W, sb, width) => {
    expect(dragWorkspace(start, d, W, sb)).toBe(width);
  });
});

describe('stored sizes and the sidebar toggle', () => {
  it.each([
    [null, sizes],
    ['not json', sizes],
    ['{"sidebar":300,"workspace":"wide","workspaceExpanded":500}', { sidebar: 300, workspace: 316, workspaceExpanded: 500 }],
    ['{"sidebar":1e999}', sizes],
  ])('%s', (raw, parsed) => {
    expect(parsePanelSizes(raw)).toEqual(parsed);
  });

  it.each([
    [{ userCollapsed: false, autoCollapsed: true, keepSidebar: false }, { userCollapsed: false, keepSidebar: true }],
    [{ userCollapsed: false, autoCollapsed: false, keepSidebar: true }, { userCollapsed: false, keepSidebar: false }],
    [{ userCollapsed: false, autoCollapsed: false, keepSidebar: false }, { userCollapsed: true, keepSidebar: false }],
    [{ userCollapsed: true, autoCollapsed: false, keepSidebar: false }, { userCollapsed: false, keepSidebar: false }],
  ])('toggle %j', (state, next) => {
    expect(toggleSidebar(state)).toEqual(next);
  });
});

describe('stick to bottom', () => {
  const at = (top: number, height = 2000, client = 500) => ({ top, height, client });
  it.each([
    ['near the end sticks', false, at(1000), at(1420), true],
    ['3 px up while the reply has grown below stops following', true, at(1500, 2300), at(1497, 2300), false],
    ['a reply growing under a still reader keeps following', true, at(1500, 2000), at(1500, 2300), true],
    ['back within 96 px resumes', false, at(1000), at(1405), true],
    ['a card folding above keeps the state', true, at(1500, 2400), at(1300, 2200), true],
    ['a card folding does not start following', false, at(1000, 2400), at(900, 2300), false],
    ['scrolling down short of the end keeps the state', true, at(1000, 2400), at(1100, 2400), true],
  ])('%s', (_name, sticking, before, now, next) => {
    expect(nextStick(sticking, before, now)).toBe(next);
  });

  it('offers the jump only when not following a long list', () => {
    expect([showJump(false, 161), showJump(false, 160), showJump(true, 5000)]).toEqual([true, false, false]);
  });
});
