// The section switch and the two sections made only of rows of the personal record.

import { useState } from 'react';
import { ChoiceSegment, SaveNote, SettingSwitchRow, SettingsRow, detailOf } from './rows';
import { parseHostList } from './record';
import { HOST_TEXT, motionChoices, sandboxChoices, textSizeChoices, toolAccessChoices } from './texts';
import type { SettingsHost } from './useSettingsHost';

export function CapabilitiesSection({ host }: { host: SettingsHost }) {
  const v = host.values;
  const savedList = v.sandbox_domains.join('\n');
  const [text, setText] = useState(savedList);
  const [rejected, setRejected] = useState<string[]>([]);
  // The box starts again from the saved list whenever that list changes. Done while rendering rather
  // than in an effect: an effect left pending from the first render could run after the user's first
  // keystrokes and wipe them.
  const [listShown, setListShown] = useState(savedList);
  if (listShown !== savedList) {
    setListShown(savedList);
    setText(savedList);
  }
  const saveList = () => {
    const { accepted, rejected: left } = parseHostList(text);
    setRejected(left);
    host.save('sandbox_domains', accepted);
  };
  return (
    <section data-testid="section-capabilities">
      <h3>Capabilities</h3>
      <SettingsRow title="Tool access" detail={detailOf(toolAccessChoices, v.tool_access)}>
        <ChoiceSegment label="Tool access" value={v.tool_access} choices={toolAccessChoices} onChange={(k) => host.save('tool_access', k)} />
      </SettingsRow>
      <SettingSwitchRow host={host} name="connector_suggestions" />
      <SettingSwitchRow host={host} name="charts_in_chat" />
      <SettingSwitchRow host={host} name="quick_mode" />
      <SettingsRow title="Code and file creation" detail={host.codeState.detail}>
        <span className="settings-state">{host.codeState.label}</span>
      </SettingsRow>
      <SettingsRow title="Sandbox internet access" detail={detailOf(sandboxChoices, v.sandbox_internet)}>
        <ChoiceSegment
          label="Sandbox internet access"
          value={v.sandbox_internet}
          choices={sandboxChoices}
          onChange={(k) => host.save('sandbox_internet', k)}
        />
      </SettingsRow>
      {v.sandbox_internet === 'custom' && (
        <div className="settings-hosts">
          <label>
            {HOST_TEXT.hostsLabel}
            <textarea
              className="field"
              rows={4}
              aria-label="Allowed websites"
              placeholder={'docs.example.com\napi.example.org'}
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                setRejected([]);
              }}
            />
          </label>
          {rejected.length > 0 && (
            <p className="web-error" role="alert">
              {HOST_TEXT.hostsLeftOut(rejected)}
            </p>
          )}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={saveList}>
            Save list
          </button>
        </div>
      )}
      <SaveNote note={host.note} />
    </section>
  );
}

export function TextAndMotionSection({ host }: { host: SettingsHost }) {
  const v = host.values;
  return (
    <section data-testid="section-appearance-extras">
      <h3>Text and motion</h3>
      <SettingsRow title="Text size" detail="Makes everything in Korvi a little smaller or larger.">
        <ChoiceSegment label="Text size" value={v.text_size} choices={textSizeChoices} onChange={(k) => host.save('text_size', k)} />
      </SettingsRow>
      <SettingsRow title="Reduced motion" detail={detailOf(motionChoices, v.reduced_motion)}>
        <ChoiceSegment label="Reduced motion" value={v.reduced_motion} choices={motionChoices} onChange={(k) => host.save('reduced_motion', k)} />
      </SettingsRow>
      <SaveNote note={host.note} />
    </section>
  );
}

export type SectionName = 'capabilities' | 'memory' | 'notifications' | 'privacy' | 'appearance';

/** One section of the personal record by name. Sections of other areas plug in through `more`. */
export function SettingsSection({
  which,
  host,
  loadError,
  more = {},
}: {
  which: string;
  host: SettingsHost | null;
  loadError?: string | null;
  more?: Partial<Record<SectionName, (host: SettingsHost) => React.ReactNode>>;
}) {
  if (!host) {
    return loadError ? (
      <p className="settings-copy" role="alert">
        {loadError}
      </p>
    ) : (
      <p className="settings-copy" aria-busy="true">
        {HOST_TEXT.loading}
      </p>
    );
  }
  const key = (['capabilities', 'memory', 'notifications', 'privacy'] as string[]).includes(which) ? (which as SectionName) : 'appearance';
  const lent = more[key];
  if (lent) return <>{lent(host)}</>;
  if (key === 'capabilities') return <CapabilitiesSection host={host} />;
  return <TextAndMotionSection host={host} />;
}
