// How far a kind of chart read is proven, as a small badge.

const BADGES = {
  unproven: { label: 'Chart read', tip: "This kind of setup hasn't shown an edge after costs. It's a description of the chart, not a signal." },
  candidate: { label: 'Chart read · on trial', tip: "Its backtest passed; the live paper record hasn't confirmed it yet. Still a chart read, not a signal." },
  proven: { label: 'Proven', tip: 'Positive after costs on 300+ unseen trades and 3+ months of consistent live paper record.' },
} as const;

export function EvidenceBadge({ status }: { status?: string | null }) {
  const key = status === 'candidate' || status === 'proven' ? status : 'unproven';
  return (
    <span className={`evidence-badge ${key}`} title={BADGES[key].tip}>
      {BADGES[key].label}
    </span>
  );
}
