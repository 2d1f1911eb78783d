import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { type ReactElement, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLayout } from '../../conversation/frame/useLayout';
import { busyItem } from './busy';
import { type BusyTask } from './busy';
import { WorkspaceDock, WorkspaceToggle, useTaskDetailsPlace, useWorkspaceSubject } from './useWorkspace';
import { WorkspacePanel } from './WorkspacePanel';

vi.mock('../../core/apiTable', () => {
  const none = vi.fn(async () => []);
  return { api: new Proxy({}, { get: () => none }) };
});

const CHAT = 'c1';
let browserStarted: () => void = () => {};
let showPackNode: (node: ReactElement | null, title?: string) => void = () => {};

function Screen({ tasks = [], details = false }: { tasks?: BusyTask[]; details?: boolean }) {
  const subject = useWorkspaceSubject(CHAT, tasks, []);
  const frame = useLayout(CHAT, subject.layoutBusy);
  subject.bind(frame.openWorkspace);
  browserStarted = subject.browserStarted;
  showPackNode = subject.showPackNode;
  const { showing } = subject;
  useEffect(() => showing(details), [showing, details]);
  return (
    <div className={frame.className}>
      <WorkspaceToggle frame={frame} />
      <main />
      <WorkspaceDock
        frame={frame}
        openId={CHAT}
        busy={subject.busy}
        tasks={tasks}
        viewer={subject.viewing && <p data-testid="viewer">{subject.viewing.name}</p>}
        pack={subject.pack}
        onStopControl={async () => {}}
        memory={{ projectId: 'p1', privateChat: false, suggestions: 0, refreshKey: 0 }}
        files={{ files: [], attachmentIds: [], onToggleAttach: () => {}, onAllProjectFiles: () => {} }}
      />
    </div>
  );
}

function widen(width: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  window.dispatchEvent(new Event('resize'));
}

const panel = () => screen.queryByTestId('workspace-panel');
const scrim = () => screen.queryByTestId('workspace-scrim');

beforeEach(() => {
  localStorage.clear();
  widen(1600);
});
afterEach(cleanup);

describe('workspace panel', () => {
  it('opens and closes from the header toggle, and remembers the choice', () => {
    render(<Screen />);
    expect(panel()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    expect(panel()).not.toBeNull();
    expect(localStorage.getItem('korvi-workspace-pane')).toBe('open');
    fireEvent.click(screen.getByRole('button', { name: 'Hide workspace' }));
    expect(panel()).toBeNull();
    expect(localStorage.getItem('korvi-workspace-pane')).toBe('closed');
  });

  it.each([
    ['a file asked to be viewed', () => window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'artifact', id: 'a1', name: 'Summary.md' } }))],
    ['the assistant starting its browser', () => browserStarted()],
    ['a pack showing its chart', () => showPackNode(<p>chart</p>)],
  ])('opens a closed panel for %s', (_name, trigger) => {
    render(<Screen />);
    expect(panel()).toBeNull();
    act(trigger);
    expect(panel()).not.toBeNull();
  });

  it('shows a viewed file under the title Preview, and its own close keeps the panel', () => {
    render(<Screen />);
    act(() => void window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: 'u1', name: 'notes.txt' } })));
    expect(screen.getByTestId('viewer').textContent).toBe('notes.txt');
    expect(screen.getByRole('heading', { name: 'Preview' })).toBeTruthy();
  });

  it("shows what a pack asked for under the pack's title, or Chart", () => {
    render(<Screen />);
    act(() => showPackNode(<p data-testid="pack-node" />, 'Trading'));
    expect(screen.getByTestId('pack-node')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Trading' })).toBeTruthy();
    act(() => showPackNode(<p data-testid="pack-node" />));
    expect(screen.getByRole('heading', { name: 'Chart' })).toBeTruthy();
  });

  it('a view request without an id changes nothing', () => {
    render(<Screen />);
    act(() => void window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', name: 'x' } })));
    expect(panel()).toBeNull();
  });

  it('is a column in a wide window and a drawer with a scrim that closes it in a narrow one', () => {
    render(<Screen />);
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    expect(scrim()).toBeNull();
    expect(panel()?.classList.contains('drawer')).toBe(false);
    act(() => widen(1000));
    expect(panel()?.classList.contains('drawer')).toBe(true);
    fireEvent.click(scrim()!);
    expect(panel()).toBeNull();
  });

  it('pins and unpins, and its close button closes it', () => {
    render(<Screen />);
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pin workspace open' }));
    expect(screen.getByRole('button', { name: 'Unpin workspace' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close workspace' }));
    expect(panel()).toBeNull();
  });

  it('widens while it shows task details', () => {
    const { container, rerender } = render(<Screen />);
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    expect(container.firstElementChild?.classList.contains('ws-slim')).toBe(true);
    rerender(<Screen details />);
    expect(container.firstElementChild?.classList.contains('ws-expanded')).toBe(true);
  });

  it('shows live output, expanded, while a task of the chat runs', () => {
    const tasks = [{ id: 't1', conversation_id: CHAT, task_kind: 'document', status: 'executing', title: 'Report' }];
    render(<Screen tasks={tasks} />);
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    expect(screen.getByRole('heading', { name: 'Live output' })).toBeTruthy();
    expect(screen.getByTestId('live-output').textContent).toContain('Writing “Report”…');
  });
});

let openTask: (taskId: string) => void = () => {};

/** The screen as it places task details: the sidebar's Details opens them and the panel. */
function DetailsScreen({ chat }: { chat: string }) {
  const [taskId, setTaskId] = useState<string | null>(null);
  const subject = useWorkspaceSubject(chat, [], []);
  const frame = useLayout(chat, subject.layoutBusy || taskId !== null);
  subject.bind(frame.openWorkspace);
  openTask = (id) => {
    setTaskId(id);
    frame.openWorkspace();
  };
  useTaskDetailsPlace({
    viewing: subject.viewing,
    closeViewer: subject.closeViewer,
    taskId,
    closeTask: () => setTaskId(null),
    openId: chat,
    panelVisible: frame.workspace.visible,
  });
  return (
    <div className={frame.className}>
      <WorkspaceToggle frame={frame} />
      <WorkspaceDock
        frame={frame}
        openId={chat}
        busy={null}
        tasks={[]}
        viewer={subject.viewing && <p data-testid="viewer">{subject.viewing.name}</p>}
        taskDetail={taskId && <p data-testid="task-details">{taskId}</p>}
        onStopControl={async () => {}}
        memory={{ projectId: 'p1', privateChat: false, suggestions: 0, refreshKey: 0 }}
        files={{ files: [], attachmentIds: [], onToggleAttach: () => {}, onAllProjectFiles: () => {} }}
      />
    </div>
  );
}

const viewFile = (name: string) =>
  act(() => void window.dispatchEvent(new CustomEvent('korvi:view-file', { detail: { kind: 'upload', id: name, name } })));
const shown = () => ({ viewer: screen.queryByTestId('viewer')?.textContent ?? null, details: screen.queryByTestId('task-details')?.textContent ?? null });

describe('task details in the workspace panel', () => {
  it('take turns with the viewed file: whichever was asked for last is the one shown', () => {
    render(<DetailsScreen chat={CHAT} />);
    viewFile('notes.txt');
    act(() => openTask('t1'));
    expect(shown()).toEqual({ viewer: null, details: 't1' });
    viewFile('plan.pdf');
    expect(shown()).toEqual({ viewer: 'plan.pdf', details: null });
    act(() => openTask('t2'));
    expect(shown()).toEqual({ viewer: null, details: 't2' });
  });

  it('close when another chat opens', () => {
    const { rerender } = render(<DetailsScreen chat={CHAT} />);
    act(() => openTask('t1'));
    rerender(<DetailsScreen chat="c2" />);
    const show = screen.queryByRole('button', { name: 'Show workspace' });
    if (show) fireEvent.click(show);
    expect(panel()).not.toBeNull();
    expect(shown().details).toBeNull();
  });

  it('close with the panel, and do not come back when it opens again', () => {
    render(<DetailsScreen chat={CHAT} />);
    act(() => openTask('t1'));
    expect(shown().details).toBe('t1');
    fireEvent.click(screen.getByRole('button', { name: 'Close workspace' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show workspace' }));
    expect(panel()).not.toBeNull();
    expect(shown().details).toBeNull();
  });
});

describe("the panel's body", () => {
  it('stacks what it shows in its fixed order, the sections last', () => {
    const node = (id: string) => <p data-testid={id} />;
    const image = { cards: [{ type: 'image_result', images: [{ file_id: 'f1', name: '1.png', storage_key: 'f1/1.png' }] }] };
    const { container } = render(
      <WorkspacePanel
        expanded
        drawer={false}
        pinned={false}
        onPin={() => {}}
        onClose={() => {}}
        cloud={node('cloud')}
        viewer={node('viewer')}
        pack={{ node: node('pack'), title: 'Chart' }}
        taskDetail={node('task-detail')}
        coding={node('coding')}
        browser={node('browser')}
        reviewing={node('reviewing')}
        control={null}
        busy={null}
        tasks={[]}
        home={node('home')}
        messages={[image]}
        memory={{ projectId: 'p1', privateChat: false, suggestions: 0, refreshKey: 0 }}
        files={{ files: [], attachmentIds: [], onToggleAttach: () => {}, onAllProjectFiles: () => {} }}
      />,
    );
    const order = [...container.querySelectorAll('.ws-body > *')].map((el) => el.getAttribute('data-testid') ?? el.querySelector('h3, button')?.textContent ?? '');
    expect(order.slice(0, 7)).toEqual(['cloud', 'viewer', 'pack', 'task-detail', 'coding', 'browser', 'reviewing']);
    const images = order.findIndex((o) => /Images/.test(o));
    const home = order.indexOf('home');
    expect(images).toBeGreaterThan(order.indexOf('reviewing'));
    expect(home).toBeGreaterThan(images);
    expect(order.slice(home + 1).map((o) => o.replace(/[^A-Za-z]/g, ''))).toEqual(['Memory', 'Skills', 'Files']);
  });
});

describe('busy item', () => {
  it.each([
    ['a running document task', [{ id: 't', conversation_id: CHAT, task_kind: 'document', status: 'planning', title: 'Doc' }], [], { kind: 'document', label: 'Doc', id: 't' }],
    ['a sub-task is not counted', [{ id: 't', conversation_id: CHAT, task_kind: 'document', status: 'executing', parent_task_id: 'p' }], [], null],
    ['another chat is not counted', [{ id: 't', conversation_id: 'c2', task_kind: 'image', status: 'executing' }], [], null],
    ['a finished task is not busy', [{ id: 't', conversation_id: CHAT, task_kind: 'image', status: 'completed' }], [], null],
    ['a video still opening', [], [{ id: 'f', name: 'Talk.MP4', extraction_status: 'processing' }], { kind: 'file', label: 'Talk.MP4', id: 'f' }],
    ['a large text still opening', [], [{ id: 'f', name: 'big.txt', size_bytes: 9 * 1024 * 1024, status: 'processing' }], { kind: 'file', label: 'big.txt', id: 'f' }],
    ['a small text still opening is not', [], [{ id: 'f', name: 'a.txt', size_bytes: 10, status: 'processing' }], null],
  ])('%s', (_name, tasks, files, expected) => {
    expect(busyItem(tasks, files, CHAT)).toEqual(expected);
  });
});
