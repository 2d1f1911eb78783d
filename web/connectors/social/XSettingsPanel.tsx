// Whether Korvi uses X at all, what X charges and what this month's use came to.

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { money } from './rules';
import { SOCIAL_TEXT as T } from './texts';

export interface XSettings {
  enabled?: boolean;
  note?: string;
  prices?: { post?: number; post_with_link?: number; post_read?: number };
  prices_checked?: string | null;
  usage?: { reads?: number; posts?: number; other?: number; est_usd?: number } | null;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function xUsageLine(usage: XSettings['usage']): string {
  if (!usage) return '';
  const reads = usage.reads ?? 0;
  const posts = usage.posts ?? 0;
  const other = usage.other ?? 0;
  if (!reads && !posts && !other) return T.xNoUse;
  return `This month: ${plural(reads, 'post read')}, ${plural(posts, 'post')} sent${other ? `, ${other} other` : ''} (about ${money(usage.est_usd, 2)} at X's prices, billed by X to you).`;
}

export function XSettingsPanel({ onChanged }: { onChanged?: (record: XSettings) => void }) {
  const [record, setRecord] = useState<XSettings | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    api.xSettings().then(
      (r) => setRecord((r ?? {}) as XSettings),
      (err) => setError(errorText(err, T.xLoadFailed)),
    );
  }, []);

  if (!record) return error ? <p className="connector-detail bad">{error}</p> : null;

  const setEnabled = async (enabled: boolean) => {
    setError('');
    try {
      const next = ((await api.setXSettings({ enabled })) ?? {}) as XSettings;
      setRecord(next);
      onChanged?.(next);
    } catch (err) {
      setError(errorText(err, T.xSaveFailed));
    }
  };

  const p = record.prices ?? {};
  const usage = xUsageLine(record.usage);
  return (
    <div className="x-costs">
      <div className="x-costs-row">
        <div>
          <strong>Use X</strong>
          <p className="small">
            {record.note ?? ''}{' '}
            {record.enabled
              ? `X's prices${record.prices_checked ? `, checked ${record.prices_checked}` : ''}: a post about ${money(p.post, 3)} (${money(p.post_with_link, 2)} with a link), reading a post about ${money(p.post_read, 3)}. X bills these to your own developer account.${usage ? ` ${usage}` : ''}`
              : T.xOff}
          </p>
        </div>
        <Switch checked={!!record.enabled} label="Use X" onChange={(on) => void setEnabled(on)} />
      </div>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
