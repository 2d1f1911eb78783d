// The film record and its parts as the studio reads them.

export type Media = { image_url?: string } | null | undefined;

export interface DialogueLine {
  who?: string;
  line: string;
}

export interface ShotCheck {
  notes?: unknown;
  matches_card?: boolean;
  clean?: boolean;
  text_free?: boolean;
  line_ok?: boolean;
  line_heard?: unknown;
  passed?: boolean;
  auto_redone?: boolean;
}

export interface Shot {
  id?: string;
  number: number;
  seconds?: number;
  framing?: string;
  camera?: string;
  action?: string;
  dialogue?: DialogueLine[];
  characters?: string[];
  location?: string;
  sound?: string;
  transition?: string;
  still?: Media;
  video?: { video_url?: string } | null;
  text?: string;
  version?: number;
  versions?: unknown[];
  status?: string;
  check?: ShotCheck | null;
  offers?: string[];
}

export interface FilmElement {
  id: string;
  name?: string;
  status?: string;
  card?: string;
  options?: { file_id: string; image_url?: string }[];
  picked?: { file_id?: string; image_url?: string } | null;
  references?: { role?: string; file_id?: string; image_url?: string }[];
  offers?: string[];
}

export interface Cut {
  version: number;
  status?: string;
  video_url?: string | null;
  file_id?: string | null;
  vertical?: { file_id?: string } | null;
  share?: { url?: string } | null;
}

export interface Look {
  key?: string;
  name?: string;
  text?: string;
}

export interface Film {
  id: string;
  stage: string;
  title?: string;
  updated_at?: string;
  poster?: Media;
  working?: boolean;
  status?: string;
  text?: string;
  problem?: string | null;
  seconds?: number;
  resolution?: string;
  aspect_ratio?: string;
  logline?: string;
  script?: string;
  shots?: Shot[];
  looks?: Look[];
  look?: Look | null;
  characters?: FilmElement[];
  locations?: FilmElement[];
  cuts?: Cut[];
  sound?: {
    music?: { status?: string; mood?: string; audio_url?: string | null; offers?: string[] } | null;
    voices?: { shot?: number; who?: string; status?: string }[];
    mix_lufs?: number | null;
  };
}

export interface FilmsStatus {
  enabled?: boolean;
  reason?: string | null;
  max_seconds?: number;
}

/** The studio's step: method, sub-path under the film, body; true when it worked. */
export type Act = (method: string, subPath: string, body?: unknown) => Promise<boolean>;
