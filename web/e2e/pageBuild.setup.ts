// Builds the page once for the whole end-to-end run (or takes KORVI_E2E_PAGE_DIR's); every test
// file serves that one build.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';
import { buildPage } from './harness';

declare module 'vitest' {
  export interface ProvidedContext {
    pageDir: string;
  }
}

export default async function setup(project: TestProject): Promise<() => void> {
  // A page built from these same sources just before (CI's main build) is served as it is.
  const built = process.env.KORVI_E2E_PAGE_DIR;
  if (built && existsSync(join(built, 'index.html'))) {
    project.provide('pageDir', built);
    return () => undefined;
  }
  const page = await buildPage();
  project.provide('pageDir', page.dir);
  return () => page.remove();
}
