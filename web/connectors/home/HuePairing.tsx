// Pairing a Hue Bridge: find it on the network (or type its address), press its button, continue.

import { Search } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import { WhyNote } from '../../core/ui';
import { plainError } from '../kit/notices';
import { disabledReason } from '../kit/texts';
import { huePairProblem, lightCount } from './homeText';
import { HOME_TEXT, hueConnected, hueFound } from './texts';
import { asHomeView } from './types';

interface Bridge {
  name: string;
  ip: string;
}

type Stage = 'idle' | 'finding' | 'chosen';

export function HuePairing({ hueIds, onError, reload }: { hueIds: string[]; onError: (line: string) => void; reload: () => void }) {
  const [stage, setStage] = useState<Stage>('idle');
  const [bridges, setBridges] = useState<Bridge[]>([]);
  const [ip, setIp] = useState('');
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  const [result, setResult] = useState('');

  const find = async () => {
    setResult('');
    onError('');
    setStage('finding');
    try {
      const r = (await api.hueDiscover()) as { bridges?: unknown } | null;
      const found = Array.isArray(r?.bridges) ? (r.bridges as Bridge[]) : [];
      setBridges(found);
      setIp(found[0]?.ip ?? '');
    } catch (err) {
      onError(plainError(err));
    }
    setStage('chosen');
  };

  const pair = async () => {
    const address = ip.trim();
    setBusy(true);
    setProblem('');
    try {
      const r = (await api.huePair(address)) as { id?: unknown } | null;
      const lights = await api.home().then((h) => lightCount(asHomeView(h)), () => 0);
      setResult(typeof r?.id === 'string' && hueIds.includes(r.id) ? HOME_TEXT.hueAlready : hueConnected(lights));
      setStage('idle');
      reload();
    } catch (err) {
      setProblem(huePairProblem(plainError(err), address));
    } finally {
      setBusy(false);
    }
  };

  if (stage === 'finding') return <p className="settings-copy">{HOME_TEXT.hueFinding}</p>;
  if (stage === 'idle') {
    return (
      <>
        {result && (
          <p className="connector-detail muted" role="status" data-testid="hue-pair-result">
            {result}
          </p>
        )}
        <button type="button" className="primary-button" onClick={() => void find()}>
          <Search size={14} aria-hidden="true" />
          {HOME_TEXT.hueFind}
        </button>
      </>
    );
  }
  const blank = !ip.trim();
  return (
    <div className="site-form">
      <p className="settings-copy">{bridges.length ? hueFound(bridges) : HOME_TEXT.hueNone}</p>
      <label>
        {HOME_TEXT.hueIp}
        <input className="field" value={ip} placeholder="192.168.1.20" onChange={(e) => setIp(e.target.value)} />
      </label>
      <p>
        <strong>{HOME_TEXT.huePress}</strong>
      </p>
      {problem && (
        <p className="connector-detail bad" role="alert" data-testid="hue-pair-problem">
          {problem}
        </p>
      )}
      <button type="button" className="primary-button" disabled={busy || blank} onClick={() => void pair()}>
        {busy ? HOME_TEXT.pairing : HOME_TEXT.continue}
      </button>
      <WhyNote when={blank && !busy}>{disabledReason('fields', "the bridge's address")}</WhyNote>
    </div>
  );
}
