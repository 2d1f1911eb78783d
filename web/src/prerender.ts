// Build step: renders the first screens (connecting, sign-in) at build time and puts them into the
// page as templates, which the first script draws before the main script has loaded. The screens
// are rendered by a server build of their own modules, so their asset paths are the page's.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { type Plugin, type ResolvedConfig, build } from 'vite';
import { FIRST_SCREEN_TEMPLATES } from '../app/firstScreen';

async function renderFirstScreens(config: ResolvedConfig): Promise<{ connecting: string; signIn: string }> {
  const out = mkdtempSync(join(tmpdir(), 'korvi-first-screens-'));
  try {
    await build({
      configFile: false,
      root: config.root,
      base: config.base,
      mode: config.mode,
      define: config.define,
      logLevel: 'warn',
      ssr: { noExternal: true },
      build: {
        ssr: join(config.root, 'app/firstScreenMarkup.tsx'),
        outDir: out,
        emptyOutDir: true,
        assetsInlineLimit: config.build.assetsInlineLimit,
        rollupOptions: { output: { entryFileNames: 'markup.mjs' } },
      },
    });
    const markup = (await import(pathToFileURL(join(out, 'markup.mjs')).href)) as typeof import('../app/firstScreenMarkup');
    return markup.firstScreenMarkup();
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

export function firstScreens(): Plugin {
  let config: ResolvedConfig;
  return {
    name: 'korvi-first-screens',
    apply: 'build',
    configResolved(resolved) {
      config = resolved;
    },
    transformIndexHtml: {
      order: 'post',
      async handler(html) {
        if (config.build.ssr) return html;
        const { connecting, signIn } = await renderFirstScreens(config);
        const templates =
          `<template id="${FIRST_SCREEN_TEMPLATES.connecting}">${connecting}</template>` +
          `<template id="${FIRST_SCREEN_TEMPLATES.signIn}">${signIn}</template>`;
        return html.replace('<div id="root"></div>', `<div id="root"></div>\n    ${templates}`);
      },
    },
  };
}
