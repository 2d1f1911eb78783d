// The services Korvi reaches only through Home Assistant, and how to bring each in there.

export interface HomeGuide {
  name: string;
  what: string;
  steps: string[];
  notes: string[];
}

export type GuideKey = 'ring' | 'alexa' | 'ecobee';

export const homeAssistantGuides: Record<GuideKey, HomeGuide> = {
  ring: {
    name: 'Ring',
    what: 'Ring doorbells, cameras, alarms and sensors — Ring has no open API, so Korvi uses them through your Home Assistant.',
    steps: [
      'In Home Assistant: Settings → Devices & services → Add integration → Ring.',
      'Sign in with your Ring account (and its two-step code) there, not in Korvi.',
      'Settings → Voice assistants → Expose: turn on the Ring entities you want Korvi to see (doorbell, motion, alarm).',
      'Back in Korvi, press Test on your Home Assistant connection. Alarms and locks always ask before anything changes.',
    ],
    notes: [],
  },
  alexa: {
    name: 'Alexa',
    what: 'Alexa devices — Amazon has no open API for them, so Korvi reaches them through your Home Assistant.',
    steps: [
      'In Home Assistant: Settings → Devices & services → Add integration → Alexa Devices.',
      'Sign in with your Amazon account there, not in Korvi.',
      'Settings → Voice assistants → Expose: turn on the Alexa entities you want Korvi to use.',
      'Back in Korvi, press Test on your Home Assistant connection.',
    ],
    notes: [],
  },
  ecobee: {
    name: 'ecobee',
    what:
      "ecobee thermostats — ecobee stopped giving out developer keys in 2024 and its page still says it isn't accepting new ones, so Korvi can't connect to ecobee directly. Add the thermostat to your Home Assistant with its HomeKit Device integration (it stays on your home network, no key, no ecobee login) and Korvi uses it from there.",
    steps: [
      'On the thermostat: Main Menu → Settings → HomeKit (on some models Main Menu → General → Settings → HomeKit), then turn on HomeKit pairing. It shows an 8-digit code. Write it down.',
      'If the thermostat was ever added to Apple Home, remove it there first: it can be paired with only one app at a time.',
      'In Home Assistant: Settings → Devices & services. The ecobee should show under “Discovered”. Press Configure (or Add integration → HomeKit Device) and enter the 8-digit code.',
      'Settings → Voice assistants → Expose: turn on the ecobee entities you want Korvi to see.',
      'Back in Korvi, press Test on your Home Assistant connection. Reading the temperature runs by itself; setting it always asks first, with the current target and the new one.',
    ],
    notes: [
      'Needs a HomeKit-capable ecobee (Premium, Enhanced, Lite, Essential, the voice-control model, ecobee4 or a HomeKit ecobee3) and Home Assistant on the same network as the thermostat.',
      "HomeKit shows the thermostat and its own sensors. Comfort programs, vacations and remote sensors are richer in Home Assistant's own cloud “ecobee” integration, which (from Home Assistant 2026.3) no longer needs a developer key either, so you can sign in there with your ecobee account instead.",
    ],
  },
};
