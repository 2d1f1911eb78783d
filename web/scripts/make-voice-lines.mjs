#!/usr/bin/env node
// Makes the wait lines in public/voice-lines/ with espeak-ng: 16-bit mono WAV at 24 kHz, each spoken
// at the speed that brings it close to its intended length. Run by hand when the lines change:
//   node scripts/make-voice-lines.mjs
// The output is committed, so neither the build nor the tests need espeak-ng.

/* global console */
import { Buffer } from 'node:buffer';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const RATE = 24_000;
const LINES = [
  { id: 'wait1', text: 'Hmm, okay.', seconds: 0.75 },
  { id: 'wait2', text: 'Let me see.', seconds: 0.8 },
  { id: 'wait3', text: 'Okay, give me a moment.', seconds: 1.43 },
];
const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'voice-lines');

/** Samples and rate of espeak-ng's WAV output. */
function speak(text, wordsPerMinute) {
  const wav = execFileSync('espeak-ng', ['-v', 'en-us', '-s', String(wordsPerMinute), '--stdout', text]);
  let at = 12;
  let rate = 22_050;
  while (at + 8 <= wav.length) {
    const id = wav.toString('latin1', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = wav.readUInt32LE(at + 12);
    if (id === 'data') {
      // espeak-ng writes an unknown length when streaming to stdout: the data runs to the end.
      const end = size === 0 || size === 0xffffffff ? wav.length : Math.min(wav.length, at + 8 + size);
      const samples = new Float32Array((end - at - 8) >> 1);
      for (let i = 0; i < samples.length; i++) samples[i] = wav.readInt16LE(at + 8 + i * 2) / 32768;
      return { rate, samples };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error('espeak-ng gave no audio');
}

/** Drops the quiet lead-in and tail, keeping 30 ms either side so the words are not clipped. */
function trim(samples, rate) {
  const quiet = 0.01;
  let a = samples.findIndex((v) => Math.abs(v) > quiet);
  let b = samples.length - 1;
  while (b > a && Math.abs(samples[b]) <= quiet) b--;
  const pad = Math.round(rate * 0.03);
  a = Math.max(0, a - pad);
  b = Math.min(samples.length, b + pad);
  return samples.subarray(a, b);
}

function resample(samples, from, to) {
  const n = Math.floor((samples.length * to) / from);
  const outS = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const pos = (i * from) / to;
    const j = Math.floor(pos);
    const next = j + 1 < samples.length ? samples[j + 1] : samples[j];
    outS[i] = samples[j] + (next - samples[j]) * (pos - j);
  }
  return outS;
}

function wavFile(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(v * 32767))), i * 2));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVE', 8, 'latin1');
  head.write('fmt ', 12, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

/** The line at the espeak-ng speed whose trimmed length is nearest the wanted one. */
function lineOfLength(text, seconds) {
  let best = null;
  for (let wpm = 80; wpm <= 320; wpm += 5) {
    const { rate, samples } = speak(text, wpm);
    const clip = resample(trim(samples, rate), rate, RATE);
    const miss = Math.abs(clip.length / RATE - seconds);
    if (!best || miss < best.miss) best = { clip, miss, wpm };
  }
  return best;
}

mkdirSync(out, { recursive: true });
for (const { id, text, seconds } of LINES) {
  const { clip, wpm } = lineOfLength(text, seconds);
  writeFileSync(join(out, `${id}.wav`), wavFile(clip, RATE));
  console.log(`${id}.wav: "${text}" at ${wpm} words a minute, ${(clip.length / RATE).toFixed(2)} s`);
}
