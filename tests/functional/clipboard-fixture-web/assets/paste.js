// Asks the shell for the pasted files and to share once, through the page's command relay, and
// reports each answer on the console.
const waiting = new Map();
let nextId = 1;
window.addEventListener('korvi-reply', (e) => {
  const { id, reply } = JSON.parse(e.detail);
  console.log(`paste: ${waiting.get(id)} answered ${JSON.stringify(reply)}`);
  waiting.delete(id);
});
const call = (what, cmd, args) => {
  const id = nextId++;
  waiting.set(id, what);
  window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd, args }) }));
};
call('clipboard_files', 'clipboard_files', {});
call('share_items', 'share_items', { text: 'Hello', files: ['/tmp/a.txt'], x: 100, y: 50 });
call('share_items with one path', 'share_items', { text: 'Hello', files: '/tmp/a.txt', x: 100, y: 50 });
