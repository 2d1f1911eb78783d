#include "speech.hpp"

namespace korvi::speech {

// The page's speech-recognition object. WebKitGTK has none, so the app's main page gets this one:
// the page captures the microphone itself and hands 16 kHz PCM to the shell, whose on-device
// recogniser answers each message with the events it caused, in order.
//
// Why the page captures rather than the shell reading the sound server: the microphone then goes
// through the webview's own permission request, so a refusal reaches the page exactly as a
// browser's would ("not-allowed"), the page's chosen input and mute apply, and the shell needs no
// second route to the sound server. The audio travels only over the in-process bridge.
const char* const kPageScript = R"JS((() => {
  if (window.top !== window || window.SpeechRecognition || window.webkitSpeechRecognition) return;
  const RATE = 16000;
  const SEND_SAMPLES = 3200;  // 200 ms per message
  const waiting = new Map();
  let nextCall = 1;
  window.addEventListener('korvi-reply', (e) => {
    // The page's own calls have numeric ids: only replies to ours are parsed.
    if (typeof e.detail !== 'string' || !e.detail.startsWith('{"id":"speech-')) return;
    let msg;
    try { msg = JSON.parse(e.detail); } catch (_) { return; }
    const w = msg && typeof msg.id === 'string' ? waiting.get(msg.id) : undefined;
    if (!w) return;
    waiting.delete(msg.id);
    const r = msg.reply;
    if (r && r.ok) w.resolve(r.value); else w.reject(r ? r.error : null);
  });
  const call = (cmd, args) => new Promise((resolve, reject) => {
    const id = 'speech-' + nextCall++;
    waiting.set(id, { resolve, reject });
    window.dispatchEvent(new CustomEvent('korvi-invoke',
      { detail: JSON.stringify({ id, cmd: 'platform:speech|' + cmd, args }) }));
  });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  // WebKitGTK fills its device list a moment after the first query; a capture asked for before
  // that fails as if no microphone were plugged in. Query once early, and wait for it at start.
  // Not before the first screen: the first query starts the media framework, which holds the page
  // up for a noticeable while (most of a second on a first run, when it builds its plug-in list).
  const devices = () => navigator.mediaDevices.enumerateDevices().catch(() => []);
  const prime = () => setTimeout(() => { try { if (navigator.mediaDevices) devices(); } catch (_) {} }, 1000);
  if (document.readyState === 'complete') prime(); else window.addEventListener('load', prime, { once: true });
  const waitForMicrophone = async () => {
    for (let i = 0; i < 15; i++) {
      if ((await devices()).some((d) => d.kind === 'audioinput')) return;
      await sleep(100);
    }
  };
  const captureError = (err) => {
    const name = err && err.name;
    return name === 'NotAllowedError' || name === 'SecurityError' ? 'not-allowed' : 'audio-capture';
  };

  // Linear interpolation down to 16 kHz, carried across blocks.
  class Downsampler {
    constructor(rate) { this.step = rate / RATE; this.pos = 0; this.prev = 0; this.out = []; }
    push(block) {
      for (;;) {
        const i = Math.floor(this.pos);
        if (i + 1 >= block.length) break;
        const a = i < 0 ? this.prev : block[i];
        const x = Math.max(-1, Math.min(1, a + (block[i + 1] - a) * (this.pos - i)));
        this.out.push(x < 0 ? Math.round(x * 32768) : Math.round(x * 32767));
        this.pos += this.step;
      }
      this.pos -= block.length;
      this.prev = block[block.length - 1];
    }
    take(max) { return this.out.splice(0, max); }
  }
  const toBase64 = (samples) => {
    const bytes = new Uint8Array(Int16Array.from(samples).buffer);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  };

  const openCapture = async (onBlock, onLost) => {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) throw new DOMException('', 'NotFoundError');
    await waitForMicrophone();
    const stream = await navigator.mediaDevices.getUserMedia(
      { audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } });
    let ctx;
    try {
      ctx = new AudioContext();
      if (ctx.state === 'suspended') await ctx.resume();
      const source = ctx.createMediaStreamSource(stream);
      const node = ctx.createScriptProcessor(4096, 1, 1);
      node.onaudioprocess = (e) => onBlock(e.inputBuffer.getChannelData(0), ctx.sampleRate);
      source.connect(node);
      node.connect(ctx.destination);
      for (const t of stream.getAudioTracks()) t.addEventListener('ended', onLost, { once: true });
      return { close: () => {
        node.onaudioprocess = null;
        try { source.disconnect(); node.disconnect(); } catch (_) {}
        for (const t of stream.getTracks()) t.stop();
        ctx.close().catch(() => {});
      } };
    } catch (err) {
      for (const t of stream.getTracks()) t.stop();
      if (ctx) ctx.close().catch(() => {});
      throw err;
    }
  };

  const resultList = (results) => {
    const list = results.map((r, i) => {
      const res = [{ transcript: (i > 0 ? ' ' : '') + r.text, confidence: 0 }];
      res.isFinal = r.final;
      res.item = (n) => res[n] || null;
      return res;
    });
    list.item = (n) => list[n] || null;
    return list;
  };

  const HANDLERS = ['start', 'end', 'error', 'result', 'nomatch', 'audiostart', 'audioend', 'soundstart',
    'soundend', 'speechstart', 'speechend'];

  class SpeechRecognition extends EventTarget {
    constructor() {
      super();
      this.lang = '';
      this.continuous = false;
      this.interimResults = false;
      this.maxAlternatives = 1;
      this.grammars = null;
      for (const h of HANDLERS) this['on' + h] = null;
      this._run = null;
    }

    start() {
      if (this._run) throw new DOMException('Recognition has already started.', 'InvalidStateError');
      const run = { id: null, chain: Promise.resolve(), results: [], ended: false, stopping: false,
        capture: null, sampler: null, audio: false };
      this._run = run;
      this._begin(run);
    }

    stop() {
      const run = this._run;
      if (!run || run.stopping) return;
      run.stopping = true;
      if (run.id !== null) this._stopNow(run);
    }

    abort() {
      const run = this._run;
      if (!run || run.ended) return;
      run.stopping = true;
      this._closeCapture(run);
      if (run.id === null) {
        Promise.resolve().then(() => this._fail(run, 'aborted'));
        return;
      }
      run.chain = run.chain.then(() => call('abort', { session: run.id })
        .then((r) => this._apply(run, r.events), () => this._fail(run, 'aborted')));
    }

    async _begin(run) {
      const lang = this.lang || document.documentElement.lang || navigator.language || 'en-US';
      const opened = openCapture((block, rate) => this._block(run, block, rate), () => {
        this._closeCapture(run);
        this._fail(run, 'audio-capture');
      }).then((c) => ({ c }), (err) => ({ err }));
      const [reply, capture] = await Promise.all([
        call('start', { lang, continuous: !!this.continuous, interimResults: !!this.interimResults })
          .catch(() => null),
        opened,
      ]);
      if (capture.c) run.capture = capture.c;
      const session = reply && typeof reply.id === 'number' ? reply.id : null;
      if (run.ended) {
        this._closeCapture(run);
        if (session !== null) call('abort', { session }).catch(() => {});
        return;
      }
      if (!reply) return this._fail(run, 'network');
      if (this._apply(run, reply.events)) return;
      run.id = session;
      if (capture.err) return this._fail(run, captureError(capture.err));
      this._fire('start');
      run.audio = true;
      this._fire('audiostart');
      this._send(run, false);
      if (run.stopping) this._stopNow(run);
    }

    _block(run, block, rate) {
      if (run.ended) return;
      if (!run.sampler) run.sampler = new Downsampler(rate);
      run.sampler.push(block);
      if (run.id !== null && !run.stopping) this._send(run, false);
    }

    // Sends what has been captured: whole messages, or everything when `all`.
    _send(run, all) {
      if (!run.sampler) return;
      while (run.sampler.out.length >= SEND_SAMPLES || (all && run.sampler.out.length)) {
        const pcm = toBase64(run.sampler.take(SEND_SAMPLES));
        run.chain = run.chain.then(() => run.ended ? null : call('audio', { session: run.id, pcm })
          .then((r) => this._apply(run, r.events), () => this._fail(run, 'network')));
      }
    }

    _stopNow(run) {
      this._closeCapture(run);
      this._send(run, true);
      run.chain = run.chain.then(() => run.ended ? null : call('stop', { session: run.id })
        .then((r) => this._apply(run, r.events), () => this._fail(run, 'network')));
    }

    _closeCapture(run) {
      const c = run.capture;
      run.capture = null;
      if (c) c.close();
    }

    // Plays the shell's events; true once the run has ended.
    _apply(run, events) {
      if (run.ended) return true;
      for (const ev of events || []) {
        if (ev.type === 'result') {
          run.results[ev.index] = { text: ev.text, final: !!ev.final };
          run.results.length = ev.index + 1;
          this._fire('result', { resultIndex: ev.index, results: resultList(run.results) });
        } else if (ev.type === 'speechstart') {
          this._fire('soundstart');
          this._fire('speechstart');
        } else if (ev.type === 'speechend') {
          this._fire('speechend');
          this._fire('soundend');
        } else if (ev.type === 'error') {
          this._fire('error', { error: ev.error, message: '' });
        } else if (ev.type === 'end') {
          this._end(run);
          return true;
        }
      }
      return false;
    }

    _fail(run, error) {
      if (run.ended) return;
      if (run.id !== null) call('abort', { session: run.id }).catch(() => {});
      this._fire('error', { error, message: '' });
      this._end(run);
    }

    _end(run) {
      run.ended = true;
      this._closeCapture(run);
      if (this._run === run) this._run = null;
      if (run.audio) this._fire('audioend');
      this._fire('end');
    }

    _fire(type, props) {
      const ev = new Event(type);
      for (const [k, v] of Object.entries(props || {})) Object.defineProperty(ev, k, { value: v, enumerable: true });
      this.dispatchEvent(ev);
      const handler = this['on' + type];
      if (typeof handler === 'function') {
        try { handler.call(this, ev); } catch (err) { setTimeout(() => { throw err; }); }
      }
    }
  }

  Object.defineProperty(window, 'SpeechRecognition', { value: SpeechRecognition, configurable: true, writable: true });
  Object.defineProperty(window, 'webkitSpeechRecognition', { value: SpeechRecognition, configurable: true, writable: true });
})();)JS";

}  // namespace korvi::speech
