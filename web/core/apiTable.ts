// The table of named backend operations. Features call `api.name(...)` instead of building paths;
// reply shapes belong to the features, which name them: `api.me<Me>()`.

import { accountOps, browserOps } from './api/account';
import { connectorOps, serviceOps } from './api/connectors';
import { conversationOps, projectOps, voiceOps } from './api/conversations';
import { homeOps } from './api/home';
import { personalOps } from './api/personal';
import { sessionOps } from './api/session';
import { noticeOps, studioOps, workOps } from './api/work';

export type { ActivityFilter, SkillFile } from './api/personal';

const table = {
  ...sessionOps,
  ...conversationOps,
  ...voiceOps,
  ...projectOps,
  ...workOps,
  ...noticeOps,
  ...studioOps,
  ...browserOps,
  ...accountOps,
  ...personalOps,
  ...connectorOps,
  ...serviceOps,
  ...homeOps,
};

/** Operations whose reply is plain JSON get a reply type parameter; raw ones keep their own type. */
type Typed<F> = F extends (...args: infer A) => Promise<infer R>
  ? unknown extends R
    ? <T = unknown>(...args: A) => Promise<T>
    : F
  : never;

export type Api = { readonly [K in keyof typeof table]: Typed<(typeof table)[K]> };

export const api: Api = Object.freeze(table) as Api;
