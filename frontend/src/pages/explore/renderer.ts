// The one place the galaxy asks for a WebGL context, so that tests (which
// have none) can hand in a stand-in.
import { WebGLRenderer } from 'three';

export type GalaxyRenderer = Pick<WebGLRenderer, 'domElement' | 'setPixelRatio' | 'setSize' | 'render' | 'dispose'>;

/** A WebGL renderer, or null where the page has no WebGL. */
export function createRenderer(): GalaxyRenderer | null {
  try {
    return new WebGLRenderer({ antialias: true });
  } catch {
    return null;
  }
}
