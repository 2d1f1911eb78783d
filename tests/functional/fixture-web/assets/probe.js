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
const call = (name, cmd, args) =>
  window.webkit.messageHandlers.korvi
    .postMessage({ cmd, args })
    .then((r) => console.log(`probe: ${name} answered ${JSON.stringify([r.ok, r.ok ? r.value : r.error])}`));
call('bad argument', 'set_keep_in_menu_bar', { enabled: 'true' });
call('set_title', 'plugin:window|set_title', { title: 'x' });
call('take_deep_link', 'take_deep_link', {});
call('unknown', 'update_checks', {});
call('keep in menu bar', 'set_keep_in_menu_bar', { enabled: true });
window.addEventListener('korvi-native-event', (e) => {
  console.log(`probe: event ${JSON.stringify([e.detail.event, e.detail.payload])}`);
  if (e.detail.event === 'korvi-deep-link') call('take after event', 'take_deep_link', {});
});
