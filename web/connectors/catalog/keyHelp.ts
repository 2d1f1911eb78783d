// How-to-get-a-key text split into a lead and numbered steps: "Lead. 1) Do this 2) Then that 3) Paste it. Note."

export function splitKeyHelp(text: string): { lead: string; steps: string[] } {
  const pieces = text.split(/\s+(?=\d\) )/);
  if (pieces.length < 3) return { lead: text, steps: [] };
  let lead = pieces[0];
  const steps = pieces.slice(1).map((s) => s.replace(/^\d\) /, ''));
  const last = steps[steps.length - 1];
  const m = /\. (?=[A-Z])/.exec(last);
  if (m) {
    steps[steps.length - 1] = last.slice(0, m.index + 1);
    lead = `${lead} ${last.slice(m.index + 2)}`;
  }
  return { lead, steps };
}
