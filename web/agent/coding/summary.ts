// The run's newest note with the technical parts (checks, commands, logs) moved aside, so the
// user reads what was made.

const HEADING = /^ {0,3}#{1,6} (.*)$/;
const TECH_TITLE = /^(verification|check|command|test result|log)/i;
const TOOLS = /^(npm|pnpm|yarn|npx|node|python3?|pytest|pip3?|git|curl|wget|bash) \S*[/.-]\S*/;

function technical(line: string): boolean {
  const t = line.trim();
  return (
    /^[✓✗✔✘]/.test(t) ||
    /not verified/i.test(t) ||
    t.startsWith('Verdict') ||
    t.startsWith('$ ') ||
    t.startsWith('> ') ||
    t.includes('cd /home/user') ||
    TOOLS.test(t) ||
    /exit( code)?:? ?\d+/i.test(t)
  );
}

export function cleanSummary(text: string): { text: string; details: string[] } {
  const details: string[] = [];
  const kept: string[] = [];
  let inTech = false;
  for (const line of text.split('\n')) {
    const heading = HEADING.exec(line);
    if (heading) inTech = TECH_TITLE.test(heading[1].trim());
    if (inTech) {
      if (line.trim()) details.push(line);
      continue;
    }
    if (technical(line)) {
      if (line.trim()) details.push(line);
      continue;
    }
    kept.push(line);
  }
  const withoutEmptyHeadings = kept.filter((line, k) => {
    if (!HEADING.test(line)) return true;
    const next = kept.slice(k + 1).find((l) => l.trim() !== '');
    return next !== undefined && !HEADING.test(next);
  });
  return { text: withoutEmptyHeadings.join('\n').replace(/\n{3,}/g, '\n\n').trim(), details };
}
