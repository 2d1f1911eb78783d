// "Coming soon" and "Signed in" notes for the cards of every section, drawn by the cards themselves
// from the overview's lists (never stamped into the page afterwards).

import { createContext, useContext } from 'react';
import { connectorNameMatch } from '../search/names';
import { CATALOG_TEXT } from './texts';
import type { OverviewItem } from './types';

export interface Marks {
  soon: { name: string; reason?: string }[];
  signedIn: { name: string; status?: string; identity?: string }[];
}

export const MarksContext = createContext<Marks>({ soon: [], signedIn: [] });

export function marksFrom(items: OverviewItem[]): Marks {
  return {
    soon: items.filter((i) => i.state === 'coming_soon').map((i) => ({ name: i.name, reason: i.reason })),
    signedIn: items.map((i) => ({ name: i.name, status: i.status, identity: i.identity })),
  };
}

/** The notes a card named `name` shows: whether it is coming soon (with why) and who is signed in. */
export function useCardMarks(name: string): { soon: string | null; who: string | null } {
  const marks = useContext(MarksContext);
  const soon = marks.soon.find((s) => connectorNameMatch(s.name, name));
  const signed = marks.signedIn.find((s) => s.status === 'connected' && s.identity && connectorNameMatch(s.name, name));
  return { soon: soon ? CATALOG_TEXT.comingSoon(soon.reason) : null, who: signed?.identity ? CATALOG_TEXT.signedIn(signed.identity) : null };
}

export function CardMarks({ name }: { name: string }) {
  const { soon, who } = useCardMarks(name);
  return (
    <>
      {soon && (
        <p className="coming-soon-note connector-detail" data-testid="coming-soon-note">
          {soon}
        </p>
      )}
      {who && (
        <p className="who-line connector-detail" data-testid="who-line">
          {who}
        </p>
      )}
    </>
  );
}
