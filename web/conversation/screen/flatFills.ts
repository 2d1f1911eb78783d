// Backdrop blur is costly on software and older integrated graphics and distracting for people who
// asked for less motion; both get flat fills instead.

import { applyFlatFills } from '../../core/theme/switches';

const WEAK_RENDERER =
  /swiftshader|llvmpipe|software|microsoft basic|intel\(r\) (hd|uhd) graphics (2|3|4|5)\d{2,3}\b|intel(\(r\))? hd graphics\s*$/i;

export function isWeakRenderer(name: string): boolean {
  return WEAK_RENDERER.test(name);
}

interface DebugRendererInfo {
  UNMASKED_RENDERER_WEBGL: number;
}

let probed: string | null = null;

/** The graphics renderer's name: "software" without WebGL, empty when it cannot be read. */
export function rendererName(): string {
  // The renderer does not change while the page lives, so the scratch context is made once.
  if (probed !== null) return probed;
  try {
    const canvas = document.createElement('canvas');
    const gl = (canvas.getContext('webgl') ?? canvas.getContext('experimental-webgl')) as WebGLRenderingContext | null;
    if (!gl) {
      probed = 'software';
    } else {
      const ext = gl.getExtension('WEBGL_debug_renderer_info') as DebugRendererInfo | null;
      probed = ext ? String(gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) ?? '') : '';
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    }
  } catch {
    probed = '';
  }
  return probed;
}

function prefersReducedMotion(): boolean {
  try {
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return true;
  } catch {
    // no media queries: only the page's own switch counts
  }
  return document.documentElement.getAttribute('data-motion') === 'reduce';
}

/** Sets or removes `data-flat-fills` on the root element; run at start and when motion settings change. */
export function decideFlatFills(renderer: () => string = rendererName): boolean {
  const on = prefersReducedMotion() || isWeakRenderer(renderer());
  applyFlatFills(on);
  return on;
}
