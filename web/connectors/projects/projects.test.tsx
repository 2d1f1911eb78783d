import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ProjectConnectionsDialog } from './ProjectConnectionsDialog';
import { ProjectGoogleDialog, fieldsFor } from './ProjectGoogleDialog';
import { ProjectSkillsDialog } from './ProjectSkillsDialog';

vi.mock('../../core/apiTable', () => ({
  api: {
    projectSites: vi.fn(),
    projectAccounts: vi.fn(),
    projectHome: vi.fn(),
    projectConnectors: vi.fn(),
    setProjectConnectors: vi.fn(),
    projectSkills: vi.fn(),
    skillPacks: vi.fn(),
    setProjectSkill: vi.fn(),
    setProjectPack: vi.fn(),
    projectGoogle: vi.fn(),
  },
}));
afterEach(() => {
  cleanup();
  vi.resetAllMocks();
});

/** A reply the test hands over when it chooses. */
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, bad) => ((resolve = ok), (reject = bad)));
  return { promise, resolve, reject };
}

const props = { projectId: 'p1', projectName: 'Shop', onClose: () => {} };
const checked = (name: string) => (screen.getByRole('checkbox', { name }) as HTMLInputElement).checked;
const switched = (name: string) => screen.getByRole('switch', { name }).getAttribute('aria-checked') === 'true';

function connections(list: { id: string; name: string; on: boolean }[]) {
  vi.mocked(api.projectSites).mockResolvedValue({ platforms: {} });
  vi.mocked(api.projectAccounts).mockResolvedValue({ accounts: { 'mcp:meta_ads': { label: 'Meta ads account', free_text: true, chosen: null } } });
  vi.mocked(api.projectHome).mockResolvedValue({ enabled: false });
  vi.mocked(api.projectConnectors).mockResolvedValue({ general: false, connectors: list.map((c) => ({ ...c, tools: 2 })) });
  render(<ProjectConnectionsDialog {...props} />);
}

describe('ProjectConnectionsDialog', () => {
  it('keeps the first of two quick ticks and puts a failed change back with the reason', async () => {
    connections([
      { id: 'notion', name: 'Notion', on: false },
      { id: 'linear', name: 'Linear', on: false },
    ]);
    await screen.findByRole('checkbox', { name: 'Linear' });
    const first = later<unknown>();
    const names: Record<string, string> = { notion: 'Notion', linear: 'Linear' };
    const view = (on: string[]) => ({ general: false, connectors: ['notion', 'linear'].map((id) => ({ id, name: names[id], tools: 2, on: on.includes(id) })) });
    vi.mocked(api.setProjectConnectors).mockReturnValueOnce(first.promise).mockResolvedValueOnce(view(['notion', 'linear']));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Notion' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Linear' }));
    expect([checked('Notion'), checked('Linear')]).toEqual([true, true]);
    await act(async () => first.resolve(view(['notion'])));
    await waitFor(() => expect(vi.mocked(api.setProjectConnectors)).toHaveBeenCalledTimes(2));
    expect(vi.mocked(api.setProjectConnectors).mock.calls.map((c) => c[1])).toEqual([['notion'], ['notion', 'linear']]);
    await screen.findByText('Saved.');

    vi.mocked(api.setProjectConnectors).mockRejectedValueOnce(new Error('500: disk full'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Notion' }));
    await screen.findByText("Couldn't save.");
    expect(checked('Notion')).toBe(true);
  });

  it.each([
    ['meta', ['Meta ads account', 'Instagram'], ['Use my home devices', 'Linear']],
    ['', ['Meta ads account', 'Instagram', 'Linear', 'Use my home devices'], []],
  ])('a search of %j keeps only the rows it finds', async (query, shown, hidden) => {
    connections([
      { id: 'instagram', name: 'Instagram', on: false },
      { id: 'linear', name: 'Linear', on: false },
    ]);
    await screen.findByRole('checkbox', { name: 'Linear' });
    await screen.findByText('Use my home devices');
    fireEvent.change(screen.getByRole('searchbox', { name: "Search this project's connections" }), { target: { value: query } });
    const text = document.body.textContent ?? '';
    for (const s of shown) expect(text).toContain(s);
    for (const h of hidden) expect(text).not.toContain(h);
  });
});

describe('ProjectConnectionsDialog sites', () => {
  it('still shows a chosen site that is no longer offered, first and selected', async () => {
    vi.mocked(api.projectSites).mockResolvedValue({
      platforms: {
        shopify: { name: 'Shopify', chosen: { ref: 'old', label: 'Old shop' }, options: [{ id: 'new', label: 'New shop', url: 'https://new.example.com' }] },
      },
    });
    vi.mocked(api.projectAccounts).mockResolvedValue({ accounts: {} });
    vi.mocked(api.projectHome).mockResolvedValue({ enabled: true });
    vi.mocked(api.projectConnectors).mockResolvedValue({ general: true, connectors: [] });
    render(<ProjectConnectionsDialog {...props} />);
    const select = (await screen.findByRole('combobox', { name: 'Shopify' })) as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['None', 'Old shop', 'New shop (new.example.com)']);
    expect(select.value).toBe('old');
    await screen.findByText('Use my home devices');
    expect(screen.queryByText('Connectors in this project')).toBeNull();
  });
});

function skills(list: { id: string; pack?: string; ticked: boolean }[], packs: unknown[] = []) {
  vi.mocked(api.projectSkills).mockResolvedValue(list.map((s) => ({ ...s, name: s.id, pack: s.pack ?? null })));
  vi.mocked(api.skillPacks).mockResolvedValue(packs);
  render(<ProjectSkillsDialog {...props} />);
}

describe('ProjectSkillsDialog', () => {
  it('shows a pack switched off at once and puts it back with the reason when the save fails', async () => {
    const five = Array.from({ length: 5 }, (_, i) => ({ id: `b${i}`, pack: 'business', ticked: true }));
    skills(five, [{ id: 'business', title: 'Business', count: 5, ticked: 5, on: true, contexts: ['chat'] }]);
    await screen.findByText('5 of 5 on');
    const reply = later<unknown>();
    vi.mocked(api.setProjectPack).mockReturnValueOnce(reply.promise);
    fireEvent.click(screen.getByRole('switch', { name: 'Business pack in Shop' }));
    expect(screen.getByText('0 of 5 on')).toBeTruthy();
    await act(async () => reply.reject(new Error('500: disk full')));
    await screen.findByText("Couldn't change that pack.");
    expect(screen.getByText('5 of 5 on')).toBeTruthy();
    expect(switched('Business pack in Shop')).toBe(true);
  });

  it('keeps a tick made while an earlier save was on its way, and puts a failed tick back', async () => {
    skills([
      { id: 'notes', ticked: false },
      { id: 'sources', ticked: false },
    ]);
    await screen.findByRole('switch', { name: 'notes in Shop' });
    const first = later<unknown>();
    const both = [
      { id: 'notes', name: 'notes', ticked: true },
      { id: 'sources', name: 'sources', ticked: true },
    ];
    vi.mocked(api.setProjectSkill).mockReturnValueOnce(first.promise).mockResolvedValueOnce(both);
    fireEvent.click(screen.getByRole('switch', { name: 'notes in Shop' }));
    fireEvent.click(screen.getByRole('switch', { name: 'sources in Shop' }));
    // The first reply knows nothing of the second tick.
    await act(async () => first.resolve([both[0], { ...both[1], ticked: false }]));
    expect(switched('sources in Shop')).toBe(true);
    await waitFor(() => expect(vi.mocked(api.setProjectSkill)).toHaveBeenCalledTimes(2));

    vi.mocked(api.projectSkills).mockResolvedValue(both);
    vi.mocked(api.setProjectSkill).mockRejectedValueOnce(new Error('500: disk full'));
    fireEvent.click(screen.getByRole('switch', { name: 'notes in Shop' }));
    await screen.findByText("Couldn't change that skill.");
    expect(switched('notes in Shop')).toBe(true);
  });
});

describe('ProjectGoogleDialog', () => {
  it.each([
    [['analytics', 'ads'], ['Analytics property', 'Google Ads account']],
    [[], []],
  ])('offers a field only for a product the account has (%j)', (products, labels) => {
    expect(fieldsFor(products).map((f) => f.label)).toEqual(labels);
  });

  it('starts Everyday chats at the default account', async () => {
    vi.mocked(api.projectGoogle).mockResolvedValue({
      is_general: true,
      accounts: [{ id: 'g1', email: 'ana@example.com', is_default: true, status: 'connected' }],
      settings: { account_id: null },
      effective_account: { email: 'ana@example.com', products: ['analytics'] },
      options: { ga_property: [] },
      errors: {},
    });
    render(<ProjectGoogleDialog {...props} />);
    const select = (await screen.findByRole('combobox', { name: 'Account' })) as HTMLSelectElement;
    expect(select.options[0].textContent).toBe('The default account');
    expect(select.options[1].textContent).toBe('ana@example.com (default)');
  });
});
