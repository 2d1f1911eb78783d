// Loaded from the table with its digest; reports what the policy let through.
console.log(`probe: external script ran, inline ${window.inlineRan ? 'ran' : 'blocked'}`);
fetch('/assets/data.json?v=1')
  .then((r) => r.json())
  .then((d) => console.log(`probe: fetched ${d.word}`))
  .catch((e) => console.log(`probe: fetch failed ${e}`));
window.webkit.messageHandlers.korvi
  .postMessage({ cmd: 'set_keep_in_menu_bar', args: { enabled: 'true' } })
  .then((r) => console.log(`probe: bad argument answered ${JSON.stringify(r)}`));
window.webkit.messageHandlers.korvi
  .postMessage({ cmd: 'plugin:window|set_title', args: { title: 'x' } })
  .then((r) => console.log(`probe: set_title answered ${JSON.stringify(r)}`));
window.webkit.messageHandlers.korvi
  .postMessage({ cmd: 'take_deep_link', args: {} })
  .then((r) => console.log(`probe: take_deep_link answered ${JSON.stringify(r)}`));
