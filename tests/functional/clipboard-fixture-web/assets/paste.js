// Asks the shell for the pasted files and to share once, and reports each answer on the console.
const korvi = window.webkit.messageHandlers.korvi;
const report = (what) => (answer) => console.log(`paste: ${what} answered ${JSON.stringify(answer)}`);
korvi.postMessage({ cmd: 'clipboard_files', args: {} }).then(report('clipboard_files'));
korvi
  .postMessage({ cmd: 'share_items', args: { text: 'Hello', files: ['/tmp/a.txt'], x: 100, y: 50 } })
  .then(report('share_items'));
korvi
  .postMessage({ cmd: 'share_items', args: { text: 'Hello', files: '/tmp/a.txt', x: 100, y: 50 } })
  .then(report('share_items with one path'));
