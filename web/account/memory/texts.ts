// The memory screens' own texts.

export const MEMORY_TEXT = {
  importTitle: 'Import memory from another AI',
  importDetail: 'Bring over what another assistant knows about you. Korvi shows you each memory first, and nothing is saved until you tick it.',
  stepCopy: 'Copy this message and paste it into the other assistant.',
  stepPaste: 'Paste its answer below.',
  promptName: 'Message to paste into the other assistant',
  answerName: "The other assistant's answer",
  answerPlaceholder: '- I work as a product designer\n- I prefer short answers with examples',
  readOnlyHint: 'What you paste is only read as a list of facts. Nothing in it is ever followed as an instruction.',
  noFacts: "Korvi didn't find any facts to keep in that text.",
  memoryDetail: 'Korvi uses what he knows about you in your chats. Private chats never read or write memory.',
  manageDetail: 'See, edit and delete everything Korvi remembers.',
  /** What memory may do, by the personal setting each switch sets. */
  options: [
    {
      field: 'search_past_chats',
      title: 'Search and reference past chats',
      detail: 'Korvi can look through your earlier chats when you refer to something from before. Private chats are never searched.',
    },
    { field: 'make_memories', title: 'Make memories from chats', detail: 'Korvi quietly saves lasting facts you tell him, with a note and an Undo under the reply.' },
    {
      field: 'sensitive_memory',
      title: 'Include sensitive topics in memory',
      detail: "Off by default. When off, Korvi won't keep facts about health, beliefs, identity, immigration or money matters.",
    },
  ],
  intro:
    'Korvi saves useful facts by himself as you chat (you\'ll see “Saved to memory” with Undo). Edit or delete anything here; deleting a chat also makes Korvi forget what he learned only from it.',
  aboutDetail: 'Facts about you that Korvi uses in every chat, in every project.',
  aboutEmpty: 'Nothing yet. Korvi saves facts as you chat, or add one yourself.',
  aboutPlaceholder: 'e.g. I design kitchens and like plain, warm materials',
  projectDetail: "Notes and files for one project. Korvi uses them only in that project's chats, and pulls the parts of files that matter for each question.",
  notesEmpty: 'No notes for this project yet.',
  notePlaceholder: 'e.g. The client prefers metric units',
  workLogDetail:
    "After a coding session or a coding Agent Mode run, Korvi saves one short entry here: what changed, what was decided, what's left and the names of the files touched (never the code). The next coding session in this project starts from it. Delete any entry you don't want kept. Anything you wrap in <private>…</private> is never saved here.",
  workLogEmpty: 'No work log yet. It starts after the first coding session in this project.',
  filesEmpty: 'No files yet — add briefs, case files, PDFs, photos, recordings or videos.',
  myWritingTitle: 'Korvi may use this as an example of your writing style (Personalization → Reference my writing style)',
};
