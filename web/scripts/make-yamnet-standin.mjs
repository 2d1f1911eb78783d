#!/usr/bin/env node
// Writes the small stand-in sound-event model to public/models/yamnet/: a TensorFlow.js graph model
// with the real model's interface (input `waveform`, a float32 mono waveform at 16 kHz of any
// length; outputs `Identity` [frames, 521] scores, `Identity_1` [frames, 64] embeddings and
// `Identity_2` [frames, 6] features) and file layout (model.json plus four weight shards), so the
// page's loading and classifying code runs unchanged. Frames are 0.96 s windows every 0.48 s, as
// in the real model. Its weights are fixed pseudo-random numbers with every score held well under
// the page's tone thresholds: it never hears a tone. Run by hand; the output is committed:
//   node scripts/make-yamnet-standin.mjs

/* global console */
import { Buffer } from 'node:buffer';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'models', 'yamnet');
const CLASSES = 521;
const HIDDEN = 64;
const FEATURES = 6;
const SHARDS = 4;

// A small seeded generator, so running the script again gives the same files.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rand = random(521);
const uniform = (n, span) => Array.from({ length: n }, () => (rand() * 2 - 1) * span);

const b64 = (s) => Buffer.from(s, 'latin1').toString('base64');
const ints = (...v) => ({ list: { i: v.map(String) } });
const dims = (shape) => ({ dim: shape.map((d) => ({ size: String(d) })) });
const FLOAT = { type: 'DT_FLOAT' };

// Weights in manifest order: [name, dtype, shape, values].
// The features are log(mean |x|), log(mean |dx|), log(mean x^2), log(mean dx^2), log(max |x|),
// log(max |dx|); a hidden layer of 64 rectified units is at most 6 * 14 * 0.1 = 8.4, so a score's
// logit stays within -4.5 +/- 64 * 8.4 * 0.004, under sigmoid 0.09 while the lowest threshold is 0.2.
const weights = [
  ['standin/frame_shape', 'int32', [4], [1, 1, -1, 1]],
  ['standin/edge_filter', 'float32', [1, 2, 1, 2], [1, -1, 0, 1]],
  ['standin/epsilon', 'float32', [], [1e-6]],
  ['standin/feature_shape', 'int32', [2], [-1, FEATURES]],
  ['standin/dense1/kernel', 'float32', [FEATURES, HIDDEN], uniform(FEATURES * HIDDEN, 0.1)],
  ['standin/dense1/bias', 'float32', [HIDDEN], uniform(HIDDEN, 0.1)],
  ['standin/logits/kernel', 'float32', [HIDDEN, CLASSES], uniform(HIDDEN * CLASSES, 0.004)],
  ['standin/logits/bias', 'float32', [CLASSES], new Array(CLASSES).fill(-4.5)],
  ['standin/channel_axis', 'int32', [], [3]],
];

const constNode = ([name, dtype, shape]) => {
  const type = dtype === 'int32' ? 'DT_INT32' : 'DT_FLOAT';
  return { name, op: 'Const', attr: { dtype: { type }, value: { tensor: { dtype: type, tensorShape: dims(shape) } } } };
};
const pool = (op, name, input, k, s) => ({
  name,
  op,
  input: [input],
  attr: { T: FLOAT, ksize: ints(1, 1, k, 1), strides: ints(1, 1, s, 1), padding: { s: b64('SAME') }, data_format: { s: b64('NHWC') } },
});
// 0.48 s hops as 32 * 16 * 15 samples, then pairs of hops for 0.96 s windows.
const poolChain = (op, prefix, input) => [
  pool(op, `${prefix}/p1`, input, 32, 32),
  pool(op, `${prefix}/p2`, `${prefix}/p1`, 16, 16),
  pool(op, `${prefix}/hop`, `${prefix}/p2`, 15, 15),
  pool(op, `${prefix}/window`, `${prefix}/hop`, 2, 1),
];
const unary = (op, name, input) => ({ name, op, input: [input], attr: { T: FLOAT } });
const concat = (name, a, b) => ({
  name,
  op: 'ConcatV2',
  input: [a, b, 'standin/channel_axis'],
  attr: { T: FLOAT, N: { i: '2' }, Tidx: { type: 'DT_INT32' } },
});
const dense = (name, input, kernel, bias) => [
  { name: `${name}/matmul`, op: 'MatMul', input: [input, kernel], attr: { T: FLOAT, transpose_a: { b: false }, transpose_b: { b: false } } },
  { name: `${name}/biasadd`, op: 'BiasAdd', input: [`${name}/matmul`, bias], attr: { T: FLOAT, data_format: { s: b64('NHWC') } } },
];

const nodes = [
  { name: 'waveform', op: 'Placeholder', attr: { dtype: FLOAT, shape: { shape: dims([-1]) } } },
  ...weights.map(constNode),
  { name: 'standin/frames', op: 'Reshape', input: ['waveform', 'standin/frame_shape'], attr: { T: FLOAT, Tshape: { type: 'DT_INT32' } } },
  {
    name: 'standin/edges',
    op: 'Conv2D',
    input: ['standin/frames', 'standin/edge_filter'],
    attr: { T: FLOAT, strides: ints(1, 1, 1, 1), padding: { s: b64('SAME') }, data_format: { s: b64('NHWC') }, dilations: ints(1, 1, 1, 1) },
  },
  unary('Abs', 'standin/abs', 'standin/edges'),
  unary('Square', 'standin/square', 'standin/edges'),
  concat('standin/both', 'standin/abs', 'standin/square'),
  ...poolChain('AvgPool', 'standin/mean', 'standin/both'),
  ...poolChain('MaxPool', 'standin/peak', 'standin/abs'),
  concat('standin/all', 'standin/mean/window', 'standin/peak/window'),
  { name: 'standin/floor', op: 'AddV2', input: ['standin/all', 'standin/epsilon'], attr: { T: FLOAT } },
  unary('Log', 'standin/log', 'standin/floor'),
  { name: 'standin/features', op: 'Reshape', input: ['standin/log', 'standin/feature_shape'], attr: { T: FLOAT, Tshape: { type: 'DT_INT32' } } },
  ...dense('standin/dense1', 'standin/features', 'standin/dense1/kernel', 'standin/dense1/bias'),
  unary('Relu', 'standin/embedding', 'standin/dense1/biasadd'),
  ...dense('standin/logits', 'standin/embedding', 'standin/logits/kernel', 'standin/logits/bias'),
  unary('Sigmoid', 'standin/scores', 'standin/logits/biasadd'),
  unary('Identity', 'Identity', 'standin/scores'),
  unary('Identity', 'Identity_1', 'standin/embedding'),
  unary('Identity', 'Identity_2', 'standin/features'),
];

const tensorInfo = (name, shape) => ({ name, dtype: 'DT_FLOAT', tensorShape: dims(shape) });
const model = {
  format: 'graph-model',
  generatedBy: 'make-yamnet-standin.mjs',
  convertedBy: 'make-yamnet-standin.mjs',
  signature: {
    inputs: { waveform: tensorInfo('waveform:0', [-1]) },
    outputs: {
      output_0: tensorInfo('Identity:0', [-1, CLASSES]),
      output_1: tensorInfo('Identity_1:0', [-1, HIDDEN]),
      output_2: tensorInfo('Identity_2:0', [-1, FEATURES]),
    },
  },
  modelTopology: { node: nodes, library: {}, versions: { producer: 1286 } },
  weightsManifest: [
    {
      paths: Array.from({ length: SHARDS }, (_, i) => `group1-shard${i + 1}of${SHARDS}.bin`),
      weights: weights.map(([name, dtype, shape]) => ({ name, shape, dtype })),
    },
  ],
};

const bytes = Buffer.concat(
  weights.map(([, dtype, , values]) => {
    const b = Buffer.alloc(values.length * 4);
    values.forEach((v, i) => (dtype === 'int32' ? b.writeInt32LE(v, i * 4) : b.writeFloatLE(v, i * 4)));
    return b;
  }),
);
mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'model.json'), `${JSON.stringify(model)}\n`);
// The loader joins a group's shards before reading weights, so the cuts need not fall between weights.
const shardSize = Math.ceil(bytes.length / SHARDS / 4) * 4;
for (let i = 0; i < SHARDS; i++) {
  writeFileSync(join(out, model.weightsManifest[0].paths[i]), bytes.subarray(i * shardSize, Math.min(bytes.length, (i + 1) * shardSize)));
}
console.log(`model.json and ${SHARDS} shards (${bytes.length} bytes of weights) in ${out}`);
