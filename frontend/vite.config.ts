/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The window shell serves its page runtime (window.mtShell) beside the page;
// a classic script, it runs while the page parses, before the deferred modules.
function shellRuntime(): Plugin {
  return {
    name: 'marrowtide-shell-runtime',
    transformIndexHtml: () => [{ tag: 'script', attrs: { src: '/_shell/runtime.js' }, injectTo: 'head' }],
  };
}

// The build lands in dist/, which the program embeds at compile time; every
// asset is local (fonts included) so the page loads with no network at all.
export default defineConfig({
  plugins: [react(), shellRuntime()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      output: {
        // The web libraries go into one module of their own, which index.html
        // preloads beside the main module. (One, not several: the libraries'
        // CommonJS parts must initialise in one piece.) The 3-D renderer is
        // plain ES modules with no dependencies, so it can stand apart.
        manualChunks(id) {
          if (id.includes('node_modules/three/')) return 'three';
          return id.includes('node_modules') ? 'vendor' : undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    reporters: ['default'],
    restoreMocks: true,
    // Component tests render whole pages; on a loaded build machine they need room.
    testTimeout: 20_000,
  },
});
