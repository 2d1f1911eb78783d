// The bell's small chart beside a trading entry: a chart read or a user alert at 360 x 150, shared
// through the snapshot cache so two entries about the same read draw once.

import { useEffect, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import { cachedReadSnapshot, renderReadSnapshot, type ChartRead } from '../cache/snapshot';
import { thumbKey, userAlertRead } from './bellRead';

const SIZE = { width: 360, height: 150 };

export default function AlertThumb({ data }: { data: Record<string, unknown> | null | undefined }) {
  const key = thumbKey(data);
  const [url, setUrl] = useState<string | null>(() => (key ? (cachedReadSnapshot(key) ?? null) : null));
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (!key || !data) return;
    const known = cachedReadSnapshot(key);
    if (known) {
      setUrl(known);
      return;
    }
    let live = true;
    const read: Promise<ChartRead> =
      key === data.setup_id ? TraderApiClient.setup<ChartRead>(key) : Promise.resolve(userAlertRead(key, data));
    read
      .then((r) => renderReadSnapshot(r, SIZE))
      .then(
        (u) => live && setUrl(u),
        () => live && setFailed(true),
      );
    return () => {
      live = false;
    };
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
  // No picture to show takes no room: an entry never carries an empty box.
  if (!key || (failed && !url)) return null;
  return url ? <img className="alert-thumb" src={url} alt="Chart at the alert" width={SIZE.width} height={SIZE.height} /> : <div className="alert-thumb empty" />;
}
