// Drives the update commands the way the update interface does and prints every answer. The
// offer's notes tell it whether to install at once ("install now") or leave it for the exit.
const call = (cmd) => window.webkit.messageHandlers.korvi.postMessage({ cmd, args: {} });
// UpdateInfo's members in their documented order, whatever order the bridge delivers them in.
const info = (v) =>
  v && typeof v === 'object' ? { state: v.state, version: v.version, notes: v.notes, required: v.required } : v;
const text = (r) => JSON.stringify(r.ok ? { ok: true, value: info(r.value) } : { ok: false, error: r.error });

const first = await call('update_check');
console.log(`update-probe: first check ${text(first)}`);
const second = await call('update_check');
console.log(`update-probe: second check ${text(second)}`);
const ready = first.ok && first.value && first.value.state === 'ready';
if (!ready || first.value.notes === 'install now') {
  console.log('update-probe: installing now');
  const r = await call('update_install_now');
  console.log(`update-probe: install now ${text(r)}`);
}
