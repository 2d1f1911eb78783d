// Names of outside providers are not shown to the user; they read as what they do for Korvi.

const RULES: [RegExp, string][] = [
  [/\bChatGPT\b/g, 'another AI'],
  [/\bOpenAI\b/g, 'another AI'],
  [/\bGPT-[A-Za-z0-9.]+/g, 'another AI'],
  [/\bGrok\b/g, 'another AI'],
  [/\bxAI\b/g, 'another AI'],
  [/\bVenice\b/g, 'an AI service'],
  [/\bModal\b/g, "Korvi's cloud voice"],
  [/\bNano Banana(?: (?:Pro|Lite|\d+(?:\.\d+)?|one|two|three|four|five|six|seven|eight|nine|ten))*\b/g, "Korvi's image maker"],
  [/\bGemini\b/g, "Korvi's image maker"],
  [/\bRunway\b/g, "Korvi's video maker"],
  [/\bKling\b/g, "Korvi's video maker"],
  [/\bAnthropic\b/g, "Korvi's AI"],
];

const REPEATED = /another AI(?:(?:, or| or|, and| and| &) another AI)+/g;

export function softenProviderNames(text: string): string {
  if (!text) return text;
  let out = text;
  for (const [re, to] of RULES) out = out.replace(re, to);
  return out.replace(REPEATED, 'another AI').replace(/Korvi's voice's/g, "Korvi's voice");
}
