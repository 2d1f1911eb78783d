// Builds the page once for the whole end-to-end run; every test file serves that one build.
import type { TestProject } from 'vitest/node';
import { buildPage } from './harness';

declare module 'vitest' {
  export interface ProvidedContext {
    pageDir: string;
  }
}

export default async function setup(project: TestProject): Promise<() => void> {
  const page = await buildPage();
  project.provide('pageDir', page.dir);
  return () => page.remove();
}
