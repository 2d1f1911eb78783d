import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../types';
import { readMeter, summaryAfterId } from './useChatTools';

const messages = ['m1', 'm2', 'm3'].map((id) => ({ id, role: 'user', content: id }) as ChatMessage);
const summarized = { percent: 12, summarized: true, compactions: 1, summary: '- You said: hello' };

describe('the summary divider', () => {
  it.each([
    ['follows the last summarized message', { ...summarized, summary_through_message_id: 'm2' }, 'm2'],
    ['stays at the end when that is the last loaded message', { ...summarized, summary_through_message_id: 'm3' }, 'm3'],
    ['goes above the list when that message is not loaded', { ...summarized, summary_through_message_id: 'gone' }, ''],
    ['is left out without a summary text', { ...summarized, summary: '  ', summary_through_message_id: 'm2' }, null],
    ['is left out when nothing was summarized', { percent: 40, summarized: false, summary_through_message_id: 'm2', summary: 'x' }, null],
    ['is left out for a record without a percent', { summarized: true, summary: 'x', summary_through_message_id: 'm2' }, null],
  ])('%s', (_name, record, afterId) => {
    expect(summaryAfterId(readMeter(record), messages)).toBe(afterId);
  });
});
