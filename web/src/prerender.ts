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

/**
 * Links that fetch what the first screens draw with while the page is still being read: the
 * interface font and the sign-in screen's pictures. Without them the font is asked for only once
 * text is laid out, so the screen is drawn first in the fallback face and then again.
 */
export function firstScreenPreloads(bundleFiles: string[], signInMarkup: string, base: string): string {
  const font = bundleFiles.find((f) => /inter-tight-latin-wght-normal[^/]*\.woff2$/.test(f));
  const links = font ? [`<link rel="preload" href="${base}${font}" as="font" type="font/woff2" crossorigin>`] : [];
  for (const [, src] of signInMarkup.matchAll(/<img[^>]*\ssrc="([^"]+)"/g)) {
    links.push(`<link rel="preload" href="${src}" as="image">`);
  }
  return links.join('\n    ');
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
      async handler(html, ctx) {
        if (config.build.ssr) return html;
        const { connecting, signIn } = await renderFirstScreens(config);
        const templates =
          `<template id="${FIRST_SCREEN_TEMPLATES.connecting}">${connecting}</template>` +
          `<template id="${FIRST_SCREEN_TEMPLATES.signIn}">${signIn}</template>`;
        const preloads = firstScreenPreloads(Object.keys(ctx.bundle ?? {}), signIn, config.base);
        return html
          .replace('</title>', `</title>\n    ${preloads}`)
          .replace('<div id="root"></div>', `<div id="root"></div>\n    ${templates}`);
      },
    },
  };
}
