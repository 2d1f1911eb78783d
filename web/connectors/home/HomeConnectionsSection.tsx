// The Home family of the Connectors page: the Hue bridge, Home Assistant, Honeywell Home, Google
// Nest, the services that come in through Home Assistant, and then the car.

import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { updatedAgo } from '../../core/helpers';
import { StatusPill } from '../catalog/ConnectorCard';
import { useInlineNotice } from '../kit/NoticeViews';
import { disconnectedText, testResultText } from '../kit/texts';
import { CarSection } from './CarSection';
import { type GuideKey, homeAssistantGuides } from './guides';
import { HomeAssistantForm, HoneywellForm } from './HomeForms';
import { HuePairing } from './HuePairing';
import { NestCard } from './NestCard';
import { HOME_TEXT, disconnectTitle } from './texts';
import { type HomeConnection, asHomeView } from './types';
import { useCardView } from './useCardView';
import './home.css';

export const OPEN_HOME_EVENT = 'korvi-open-home';

function connectionLine(c: HomeConnection): string {
  let line = c.url ?? '';
  if (c.info?.bridge_id) line += ` · bridge ${c.info.bridge_id}`;
  if (c.info?.version) line += ` · Home Assistant ${c.info.version}`;
  if (c.info?.mcp) line += ' · MCP server on';
  return `${line} · ${updatedAgo(c.updated_at)}`;
}

function ConnectionRow({ c, onTest, onDisconnect }: { c: HomeConnection; onTest: () => void; onDisconnect: () => void }) {
  return (
    <div className={`site-row ${c.status ?? ''}`}>
      <div>
        <strong>{c.label}</strong>
        <small className="muted"> {connectionLine(c)}</small>
        {c.detail && <p className={c.status === 'error' ? 'connector-detail bad' : 'connector-detail muted'}>{c.detail}</p>}
      </div>
      <button type="button" className="link-button" onClick={onTest}>
        {HOME_TEXT.test}
      </button>
      <button type="button" className="link-button danger" onClick={onDisconnect}>
        {HOME_TEXT.disconnect}
      </button>
    </div>
  );
}

export function HomeAssistantGuideCard({ which }: { which: GuideKey }) {
  const g = homeAssistantGuides[which];
  return (
    <section className="connector-card site-card">
      <div className="connector-head">
        <strong>{g.name}</strong> <StatusPill label={HOME_TEXT.throughHa} tone="muted" />
      </div>
      <p className="settings-copy">{g.what}</p>
      <ol>
        {g.steps.map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
      {g.notes.map((n) => (
        <p key={n} className="day-note">
          {n}
        </p>
      ))}
    </section>
  );
}

const loadHome = async () => asHomeView(await api.home());

export function HomeConnectionsSection() {
  const confirm = useConfirm();
  const { view, error, setError, reload, act } = useCardView(loadHome);
  const notice = useInlineNotice();
  if (!view) return null;

  const test = (c: HomeConnection) =>
    act(async () => {
      notice.say(testResultText(c.label, await api.testHome(c.id)));
      void reload();
    });
  const disconnect = async (c: HomeConnection) => {
    const yes = await confirm({ title: disconnectTitle(c.label), body: HOME_TEXT.disconnectBody, confirmLabel: 'Disconnect', danger: true });
    if (!yes) return;
    await act(async () => {
      await api.disconnectHome(c.id);
      notice.say(disconnectedText(c.label));
      void reload();
    });
  };
  const rows = (platform: string) =>
    view.connections
      .filter((c) => c.platform === platform)
      .map((c) => <ConnectionRow key={c.id} c={c} onTest={() => void test(c)} onDisconnect={() => void disconnect(c)} />);
  const formProps = { onError: setError, say: notice.say, sayBad: notice.sayBad, reload };

  return (
    <section className="connector-family home-connections">
      <h3>{HOME_TEXT.heading}</h3>
      <p className="settings-copy">
        <button type="button" className="link-button" data-testid="open-home-panel" onClick={() => window.dispatchEvent(new Event(OPEN_HOME_EVENT))}>
          {HOME_TEXT.openPanel}
        </button>
        {HOME_TEXT.openPanelAfter}
      </p>
      <p className="settings-copy">{HOME_TEXT.rules}</p>
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      {notice.node}
      <div className="connector-grid">
        <section className="connector-card site-card">
          <div className="connector-head">
            <strong>{HOME_TEXT.hueName}</strong>
          </div>
          <p className="settings-copy">{HOME_TEXT.hueWhat}</p>
          {rows('hue')}
          <HuePairing hueIds={view.connections.filter((c) => c.platform === 'hue').map((c) => c.id)} onError={setError} reload={() => void reload()} />
        </section>
        <section className="connector-card site-card">
          <div className="connector-head">
            <strong>{HOME_TEXT.haName}</strong>
          </div>
          <p className="settings-copy">{HOME_TEXT.haWhat}</p>
          {rows('ha')}
          <HomeAssistantForm {...formProps} />
        </section>
        <section className="connector-card site-card">
          <div className="connector-head">
            <strong>{HOME_TEXT.resideoName}</strong>
          </div>
          <p className="settings-copy">{HOME_TEXT.resideoWhat}</p>
          {rows('resideo')}
          <HoneywellForm view={view} {...formProps} />
        </section>
        <NestCard />
        <HomeAssistantGuideCard which="ring" />
        <HomeAssistantGuideCard which="alexa" />
        <HomeAssistantGuideCard which="ecobee" />
      </div>
      <CarSection />
    </section>
  );
}
