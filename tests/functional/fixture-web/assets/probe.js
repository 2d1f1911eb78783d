// Loaded from the table with its digest; reports what the policy let through.
const injected = document.createElement('script');
injected.textContent = 'window.injectedRan = true;';
document.head.append(injected);
console.log(
  `probe: external script ran, page inline ${window.inlineRan ? 'ran' : 'blocked'}, ` +
    `injected ${window.injectedRan ? 'ran' : 'blocked'}`,
);
fetch('/assets/data.json?v=1')
  .then((r) => r.json())
  .then((d) => console.log(`probe: fetched ${d.word}`))
  .catch((e) => console.log(`probe: fetch failed ${e}`));
// The same relay protocol the app's pages use (web/core/native.ts).
const waiting = new Map();
let nextId = 1;
window.addEventListener('korvi-reply', (e) => {
  const { id, reply } = JSON.parse(e.detail);
  const name = waiting.get(id);
  waiting.delete(id);
  console.log(`probe: ${name} answered ${JSON.stringify([reply.ok, reply.ok ? reply.value : reply.error])}`);
});
const call = (name, cmd, args) => {
  const id = nextId++;
  waiting.set(id, name);
  window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd, args }) }));
};
console.log(`probe: in shell ${!window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }))}`);
console.log(`probe: page sees handler ${!!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvi)}`);
const frame = document.createElement('iframe');
frame.src = '/assets/frame.html';
window.addEventListener('message', (e) => console.log(`probe: frame sees handler ${e.data}`));
document.body ? document.body.append(frame) : addEventListener('DOMContentLoaded', () => document.body.append(frame));
call('bad argument', 'set_keep_in_menu_bar', { enabled: 'true' });
call('set_title', 'plugin:window|set_title', { title: 'x' });
call('take_deep_link', 'take_deep_link', {});
call('unknown', 'update_checks', {});
call('keep in menu bar', 'set_keep_in_menu_bar', { enabled: true });
window.addEventListener('korvi-native-event', (e) => {
  console.log(`probe: event ${JSON.stringify([e.detail.event, e.detail.payload])}`);
  if (e.detail.event === 'korvi-deep-link') call('take after event', 'take_deep_link', {});
});
call('permission', 'plugin:notification|request_permission', {});
call('notify', 'plugin:notification|notify', { title: 'Hi <there>', body: '<b>Mail</b> & more' });
