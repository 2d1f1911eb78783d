import { describe, expect, it } from 'vitest';
import { alwaysAllowApp, appPermissionState } from './permissions';

describe('app permission state', () => {
  it.each([
    [{ status: 'denied', on: true }, 'needs_permission'],
    [{ status: 'restricted' }, 'needs_permission'],
    [{ status: 'on_use', on: true }, 'on'],
    [{ status: 'authorized' }, 'off'],
  ])('%j is %s', (record, state) => {
    expect(appPermissionState(record)).toBe(state);
  });
});

describe('always-allow app of an approval', () => {
  it.each([
    ['tool on the payload', { payload: { tool: 'computer_control', details: { _always_app: 'Notes' } } }, 'Notes'],
    ['tool on the record', { tool: 'computer_control', payload: { details: { _always_app: 'Notes' } } }, 'Notes'],
    ['blank app name', { tool: 'computer_control', payload: { details: { _always_app: '' } } }, null],
    ['another tool', { tool: 'send_email', payload: { details: { _always_app: 'Mail' } } }, null],
  ])('%s', (_name, approval, app) => {
    expect(alwaysAllowApp(approval)).toBe(app);
  });
});
