import { describe, expect, it } from 'vitest';
import { cloudTaskOutcome } from './cloudTask';

const stop = (path: string, method = 'POST') => ({ stop: { method, path } });
const long = 'a'.repeat(450);

describe('what a cloud task made of a spoken turn', () => {
  it.each([
    ['refused, taking no messages', 409, { code: 'cannot_take_messages', detail: 'It is rendering.' }, { send: false, say: 'It is rendering.', stopPath: null }],
    ['refused without a reason to say', 409, { code: 'cannot_take_messages' }, { send: true }],
    ['another conflict', 409, { code: 'busy', detail: 'Busy.' }, { send: true }],
    ['not there', 404, { detail: 'Not found' }, { send: true }],
    ['handed to the chat', 200, { routed: 'chat', answer: 'ok' }, { send: true }],
    ['a status', 202, { routed: 'status', answer: 'Half done.' }, { send: false, say: 'Half done.', stopPath: null }],
    ['a change', 200, { routed: 'change', answer: 'Made it blue.' }, { send: false, say: 'Made it blue.', stopPath: null }],
    ['a status without an answer', 200, { routed: 'status' }, { send: true }],
    ['an unknown route', 200, { routed: 'other', answer: 'Hm.' }, { send: true }],
    ['a stop still to make', 200, { routed: 'stop', answer: 'Stopping.', done: false, task: stop('/v1/films/f-1/stop') }, { send: false, say: 'Stopping.', stopPath: '/v1/films/f-1/stop' }],
    ['a stop already made', 200, { routed: 'stop', answer: 'Stopped.', done: true, task: stop('/v1/films/f-1/stop') }, { send: false, say: 'Stopped.', stopPath: null }],
    ['a stop that climbs out', 200, { routed: 'stop', answer: 'Stopping.', done: false, task: stop('/v1/films/../x') }, { send: false, say: 'Stopping.', stopPath: null }],
    ['a stop by GET', 200, { routed: 'stop', answer: 'Stopping.', done: false, task: stop('/v1/films/f-1/stop', 'GET') }, { send: false, say: 'Stopping.', stopPath: null }],
    ['a stop outside the backend', 200, { routed: 'stop', answer: 'Stopping.', done: false, task: stop('https://x.test/v1/stop') }, { send: false, say: 'Stopping.', stopPath: null }],
    ['a long answer', 200, { routed: 'status', answer: long }, { send: false, say: long.slice(0, 400), stopPath: null }],
    ['a long refusal', 409, { code: 'cannot_take_messages', detail: long }, { send: false, say: long.slice(0, 400), stopPath: null }],
  ])('%s', (_name, status, body, outcome) => {
    expect(cloudTaskOutcome(status, body)).toEqual(outcome);
  });
});
