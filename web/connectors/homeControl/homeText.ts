// The home card's own sentences and the small texts it builds from the home view.

import type { LightState, Routine, Thermostat } from './homeTypes';

export const homeTexts = {
  title: 'Home',
  refresh: 'Refresh',
  refreshLabel: 'Refresh the home',
  loadFailed: "Couldn't load the home.",
  tryAgain: ' Try again',
  didntWork: "That didn't work.",
  projectOff: 'Home devices are off for this project.',
  turnOn: 'Turn on',
  noConnections: 'Connect Philips Hue, Home Assistant or Honeywell Home in Settings → Connectors → Home.',
  climate: 'Climate',
  locks: 'Locks & doors',
  allLights: 'All lights',
  unreachable: ' · not reachable (off at the wall?)',
  askKorvi: 'Ask Korvi',
  asksEveryTime: 'Korvi asks for your OK every time',
  setThe: (name: string) => `Set the ${name} to `,
  controlFor: (label: string, name: string) => `${label} for ${name}`,
  switchLabel: (name: string, on: boolean) => `${name} ${on ? 'on' : 'off'}`,
  // popover
  done: 'Done',
  closeColour: 'Close the color control',
  nothingApplies: 'Nothing here changes color or brightness.',
  roomLights: "The room's lights",
  presets: 'Preset colors',
  svLabel: 'Saturation and brightness',
  svValue: (s: number, v: number) => `${Math.round(s * 100)}% color, ${Math.round(v * 100)}% light`,
  hue: 'Hue',
  hex: 'Hex color',
  warmth: 'Warmth',
  warmthValue: (k: number, min: number, max: number) => `${k} K (${min}–${max})`,
  brightness: 'Brightness',
  sending: 'Sending…',
  // scenes
  scenes: (n: number) => (n > 0 ? `Scenes (${n})` : 'Scenes'),
  lights: (n: number) => `${n} ${n === 1 ? 'light' : 'lights'}`,
  apply: 'Apply',
  rename: 'Rename',
  newName: (name: string) => `New name for ${name}`,
  updateFromCurrent: 'Update from current',
  updateTitle: 'Keep how the lights look right now',
  updated: (name: string, lights: number) => `Updated “${name}” from how its ${lights} lights are now.`,
  delete: 'Delete',
  deleteTitle: (name: string) => `Delete “${name}”?`,
  deleteBody: 'The saved scene is removed from this computer. The lights stay as they are.',
  deleted: (name: string) => `Deleted “${name}”.`,
  noSaved: 'No saved scenes yet. Set the lights the way you like, then save the look.',
  savePlaceholder: 'Save this look as… (e.g. Morning)',
  saveLabel: 'Name for the current look',
  save: 'Save',
  saved: (name: string, lights: number) => `Saved “${name}” with ${lights} ${lights === 1 ? 'light' : 'lights'} as they are now.`,
  fromHue: 'From the Hue app',
  searchPlaceholder: 'Search scenes or rooms',
  searchLabel: 'Search the Hue scenes by name or room',
  hueArea: 'Hue scene',
  applyScene: (name: string, area: string) => `Apply ${name}, ${area}`,
  showAll: (n: number) => `Show all (${n})`,
  showFewer: 'Show fewer',
  noMatch: (search: string) => `No scene or room matches “${search}”.`,
  // routine
  routine: 'Morning routine',
  stopSunrise: ' Stop sunrise',
  turnOff: 'Turn off',
  routineOff: 'The morning routine is off.',
  routineOn: 'The morning routine is on.',
  scene: 'Scene ',
  time: 'Time ',
  days: 'Days ',
  weekdays: 'Weekdays',
  everyDay: 'Every day',
  sunrise: 'Sunrise ',
  noSunrise: 'No sunrise',
  minutes: (n: number) => `${n} minutes${n === 10 ? ' (default)' : ''}`,
  skipAway: " Skip it when I'm away",
  turnOnRoutine: 'Turn on the routine',
  routineNote: 'It shows up in Scheduled. This computer must be awake with Korvi running at that time. Off until you turn it on.',
  saveSceneFirst: 'Save a scene first (for example “Morning”), then set it to turn on by itself.',
};

export function stateSummary(state: LightState | undefined): string {
  const on = state?.on;
  if (on !== true && on !== false) return 'unknown';
  if (!on) return 'off';
  return Number.isFinite(state?.brightness) ? `on ${Math.round(Number(state?.brightness))}%` : 'on';
}

export function thermostatLine(state: Thermostat['state']): string {
  const unit = state?.unit || '°F';
  const parts: string[] = [];
  if (state?.current !== null && state?.current !== undefined) parts.push(`${state.current}${unit} now`);
  if (state?.target !== null && state?.target !== undefined) parts.push(`set to ${state.target}${unit}`);
  if (state?.mode) parts.push(state.mode.replace('_', '/'));
  return parts.join(' · ');
}

export function routineLine(r: Routine): string {
  const when = r.freq === 'weekdays' ? 'on weekdays' : r.freq === 'daily' ? 'every day' : (r.days ?? '');
  let line = `${r.enabled ? 'On' : 'Waiting for your approval'}: “${r.scene || 'a scene that was deleted'}” at ${r.time || '?'} ${when}`;
  if (r.sunrise_minutes) line += `, with a ${r.sunrise_minutes}-minute sunrise`;
  if (r.skip_when_away) line += ", skipped when you're away";
  line += '.';
  if (r.last_status) line += ` Last run: ${r.last_status}.`;
  return line;
}
