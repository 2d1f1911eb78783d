// One row per operation: name, arguments, "METHOD url" on the wire, and the JSON body (absent when
// none is sent). A body of FORM is multipart form data; its fields are checked in the form rows.

import type { api } from '../../apiTable';

export type Row = [name: keyof typeof api, args: unknown[], wire: string, body?: unknown];
export const FORM = Symbol('form');
export const blob = new Blob(['x']);
