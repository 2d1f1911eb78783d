// The home view as the card reads it.

import type { LightCaps } from './colour';

export interface LightState {
  on?: boolean | null;
  brightness?: number | null;
  hex?: string | null;
  kelvin?: number | null;
  reachable?: boolean;
  caps?: LightCaps | null;
  preview?: string[];
  members?: { kind?: string }[];
}

export interface HomeDevice {
  id: string;
  name: string;
  kind: string;
  platform_label?: string;
  updated_at?: string | null;
  summary?: string;
  toggle?: boolean;
  state?: LightState;
}

export interface Thermostat {
  id: string;
  name: string;
  platform_label?: string;
  updated_at?: string | null;
  state?: { current?: number | null; target?: number | null; unit?: string; mode?: string | null };
}

export interface SecurityDevice {
  id: string;
  name: string;
  kind: string;
  summary?: string;
  platform_label?: string;
  updated_at?: string | null;
}

export interface HueScene {
  id: string;
  name: string;
  area?: string | null;
}

export interface SavedScene {
  id: string;
  name: string;
  lights: number;
  swatches?: string[];
}

export interface Routine {
  scene?: string | null;
  time?: string | null;
  freq?: string;
  days?: string;
  sunrise_minutes?: number | null;
  skip_when_away?: boolean;
  enabled?: boolean;
  last_status?: string | null;
}

export interface Swatch {
  id: string;
  label: string;
  hex: string;
  kind?: string;
  kelvin?: number | null;
}

export interface HomeView {
  connections?: unknown[];
  project_home?: { enabled?: boolean };
  rooms?: { name: string; devices: HomeDevice[] }[];
  thermostats?: Thermostat[];
  security?: SecurityDevice[];
  scenes?: HueScene[];
  saved_scenes?: SavedScene[];
  routine?: Routine | null;
  swatches?: Swatch[];
}
