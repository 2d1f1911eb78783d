// Markdown piece -> the plain words a voice should say. Code, tables and pictures are never read out.

const RULES: Array<[RegExp, string]> = [
  [/```[\s\S]*?(?:```|$)/g, ' '], // fenced code, closed or running to the end
  [/^[ \t]*\|.*$/gm, ' '], // table rows
  [/!\[[^\]\n]{0,300}\]\([^)\n]{0,2000}\)/g, ' '], // images
  [/\[([^\]\n]{1,300})\]\([^)\n]*\)/g, '$1'], // links keep their text
  [/`([^`\n]*)`/g, '$1'], // inline code keeps its words
  [/^ {0,3}#{1,6}[ \t]*/gm, ''], // heading marks
  [/^[ \t]*>[ \t]?/gm, ''], // quote marks
  [/^[ \t]*[-*+•][ \t]+/gm, ''], // bullets
  [/^[ \t]*\d+[.)][ \t]+/gm, ''], // list numbers
  [/^[ \t]*(?:-{3,}|\*{3,}|_{3,})[ \t]*$/gm, ' '], // rules
  [/\*\*|~~/g, ''],
  [/\*/g, ''],
  [/(^|[^\p{L}\p{N}])_{1,2}(?=[\p{L}\p{N}])/gu, '$1'], // emphasis underscores opening a word
  [/([\p{L}\p{N}])_{1,2}(?![\p{L}\p{N}])/gu, '$1'], // and closing one
  [/[#|<>`]/g, ' '],
  [/\s+/g, ' '],
];

export function cleanSpeechText(markdown: string): string {
  let text = markdown;
  for (const [pattern, replacement] of RULES) text = text.replace(pattern, replacement);
  return text.trim();
}
