// The features the main screen is made of, each by the record of what it offers. The screen walks
// this list: the order is the order in which sections several features lend one settings tab are
// drawn.

import { Fragment, type ComponentType, type ReactNode } from 'react';
import type { ApprovalProps, Contribution, SettingsContext, SettingsSections } from '../core/contribution';
import { registerCardRenderer } from '../conversation/messages';
import { accountContribution } from '../account';
import { agentContribution } from '../agent';
import { connectorsContribution } from '../connectors';
import { packsContribution } from '../packs';
import { updateContribution } from '../update';

export const CONTRIBUTIONS: readonly Contribution[] = [accountContribution, agentContribution, connectorsContribution, packsContribution, updateContribution];

// Every feature's chat cards join the card switch once, as the main screen's module loads.
for (const c of CONTRIBUTIONS) for (const r of c.cards ?? []) registerCardRenderer(r.types, r.render);

/** The renderer a feature gives a tool's approvals, or null for the general one. */
export function approvalRenderer(tool: string | undefined, list = CONTRIBUTIONS): ComponentType<ApprovalProps> | null {
  if (tool === undefined) return null;
  for (const c of list) {
    const render = c.approvals?.[tool];
    if (render) return render;
  }
  return null;
}

/** The dialogs that open themselves, each mounted once over the screen. */
export function Overlays({ list = CONTRIBUTIONS }: { list?: readonly Contribution[] }) {
  return list.flatMap((c) => (c.overlays ?? []).map((Overlay, i) => <Overlay key={`${c.name}:${i}`} />));
}

/** The sections of every tab: the app's own first, then each feature's in list order. */
export function settingsSections(own: SettingsSections, ctx: SettingsContext, list = CONTRIBUTIONS): SettingsSections {
  const byTab = new Map<string, { key: string; node: ReactNode }[]>();
  const add = (key: string, sections: SettingsSections) => {
    for (const [tab, node] of Object.entries(sections)) {
      if (node === undefined || node === null) continue;
      byTab.set(tab, [...(byTab.get(tab) ?? []), { key, node }]);
    }
  };
  add('app', own);
  for (const c of list) if (c.settings) add(c.name, c.settings(ctx));
  return Object.fromEntries(
    [...byTab].map(([tab, parts]) => [tab, parts.length === 1 ? parts[0].node : parts.map((p) => <Fragment key={p.key}>{p.node}</Fragment>)]),
  );
}
