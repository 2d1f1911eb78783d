// Drives the update commands the way the update interface does and prints every answer. The
// offer's notes tell it whether to install at once ("install now") or leave it for the exit.
// The relay protocol the app's pages use (web/core/native.ts): a call goes out as a DOM event,
// the envelope comes back as another.
const waiting = new Map();
let nextId = 1;
window.addEventListener('korvi-reply', (e) => {
  const { id, reply } = JSON.parse(e.detail);
  waiting.get(id)?.(reply);
  waiting.delete(id);
});
const call = (cmd) =>
  new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd, args: {} }) }));
  });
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
