import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isComputerControl } from '../../core/overlays';
import { ChatNotices, ComputerControlBanner, controllingTask, runsFromTemporaryPlace, temporaryPlaceName } from './Banners';

afterEach(cleanup);

describe('temporary places', () => {
  it.each([
    [null, false],
    ['/Applications/Korvi Control.app', false],
    ['/Volumes/Korvi/Korvi Control.app', true],
    ['/Users/sam/Downloads/Korvi Control.app', true],
    ['/private/var/folders/x/AppTranslocation/ab/d/Korvi Control.app', true],
    ['/Users/sam/Apps/Korvi Control.app', false],
    ['/home/sam/Applications/Korvi Control.app', false],
    ['/home/sam/Downloads/korvi/Korvi Control.app', true],
    ['/media/sam/KORVI/Korvi Control.app', true],
    ['/run/media/sam/KORVI/Korvi Control.app', true],
    ['/tmp/.mount_korviXy/Korvi Control.app', true],
    ['/opt/korvi/Korvi Control.app', false],
  ])('%s: %s', (path, temporary) => {
    expect(runsFromTemporaryPlace(path)).toBe(temporary);
  });

  it.each([
    ['/run/media/sam/KORVI/Korvi Control.app', 'a removable disk'],
    ['/tmp/.mount_korviXy/Korvi Control.app', 'a temporary folder'],
    ['/home/sam/Downloads/Korvi Control.app', 'Downloads'],
  ])('%s is named %s', (path, place) => {
    expect(temporaryPlaceName(path)).toBe(place);
  });
});

describe('computer control', () => {
  const task = (status: string) => ({ id: 't1', task_kind: 'computer_control', status, title: 'Book the table' });
  const resume = { task_id: 't1', payload: { operation: 'resume_computer_control' } };
  it.each([
    ['executing', [], true],
    ['queued', [], true],
    ['completed', [], false],
    ['awaiting_approval', [], false],
    ['awaiting_approval', [resume], true],
    ['awaiting_approval', [{ task_id: 't1', payload: { operation: 'send' } }], false],
  ])('%s with approvals %j is shown: %s', (status, approvals, shown) => {
    expect(controllingTask([task(status)], approvals) !== null).toBe(shown);
  });

  it('leaves Escape to the session while it runs and reports a failed stop', async () => {
    const onStop = vi.fn(async () => Promise.reject(new Error('500: nope')));
    const { rerender } = render(<ComputerControlBanner task={task('executing')} onStop={onStop} />);
    expect(isComputerControl()).toBe(true);
    expect(screen.getByTestId('computer-control-banner').textContent).toContain('Using your screen · Book the table');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Stop' })));
    expect(screen.getByTestId('computer-control-banner').textContent).toContain('Could not stop the computer-control session');
    rerender(<ComputerControlBanner task={null} onStop={onStop} />);
    expect(isComputerControl()).toBe(false);
  });
});

describe('notice and error lines', () => {
  const soften = (t: string) => t.replace('OpenAI', 'another AI');
  const lines = (over: Partial<Parameters<typeof ChatNotices>[0]> = {}) => {
    const props = {
      importBanner: <div data-testid="import-ask">Add a shared chat?</div>,
      error: 'OpenAI is busy.',
      hideError: false,
      notice: 'Sent to OpenAI.',
      soften,
      onDismissError: vi.fn(),
      onDismissNotice: vi.fn(),
      ...over,
    };
    render(<ChatNotices {...props} />);
    return props;
  };

  it('shows the import question, the notice and the error in that order, with provider names softened', () => {
    lines();
    const order = ['import-ask', 'notice-line', 'error-banner'].map((id) => screen.getByTestId(id));
    expect(order[0].compareDocumentPosition(order[1]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(order[1].compareDocumentPosition(order[2]) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(screen.getByTestId('notice-line').textContent).toBe('Sent to another AI.');
    expect(screen.getByTestId('error-banner').textContent).toBe('another AI is busy.');
  });

  it('keeps the error back while starting, and each line is dismissed on its own', () => {
    const props = lines({ hideError: true });
    expect(screen.queryByTestId('error-banner')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(props.onDismissNotice).toHaveBeenCalledTimes(1);
    expect(props.onDismissError).not.toHaveBeenCalled();
  });
});
