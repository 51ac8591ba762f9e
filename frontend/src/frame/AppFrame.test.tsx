import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { renderInFrame } from '../test/renderFrame';
import { AppFrame } from './AppFrame';
import { resetLibraryModeForTest } from './libraryMode';

beforeEach(() => resetLibraryModeForTest());
afterEach(() => vi.unstubAllGlobals());

// The first visit of a page loads its module, which can take a while on a busy machine.
const lazyPage = { timeout: 10_000 };

const labels = ['Library', 'Explore', 'Tags', 'Discover', 'Playlists', 'Generate', 'MIDI Patterns', 'Ableton Live', 'Speech', 'Settings'];

function rail() {
  return within(screen.getByRole('navigation', { name: 'Pages' })).getAllByRole('button');
}

describe('AppFrame', () => {
  it('shows the ten pages in order with Settings last', () => {
    fakeProgram({ 'config/Get': () => ({ libraryMode: 'samples' }) });
    renderInFrame(<AppFrame />);
    expect(rail().map((b) => b.getAttribute('aria-label'))).toEqual(labels);
  });

  it.each([
    ['/', 'Library'],
    ['/settings', 'Settings'],
    ['/patterns', 'MIDI Patterns'],
  ])('at %s highlights only %s and shows its page', async (route, label) => {
    fakeProgram({ 'config/Get': () => ({ libraryMode: 'samples' }) });
    renderInFrame(<AppFrame />, route);
    const current = rail().filter((b) => b.getAttribute('aria-current') === 'page');
    expect(current.map((b) => b.getAttribute('aria-label'))).toEqual([label]);
    // Each page names itself on its root (the settings page's largest
    // heading is its first section's).
    await waitFor(() => expect(document.querySelector(`[data-page="${label}"]`)).not.toBeNull(), lazyPage);
  });

  it('navigates on a rail click', async () => {
    fakeProgram({ 'config/Get': () => ({ libraryMode: 'samples' }) });
    renderInFrame(<AppFrame />);
    act(() => screen.getByRole('button', { name: 'Speech' }).click());
    expect(await screen.findByRole('heading', { name: 'Speech' }, lazyPage)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Speech' })).toHaveAttribute('aria-current', 'page');
  });

  it('shows an empty main area for an unknown path', async () => {
    fakeProgram({ 'config/Get': () => ({ libraryMode: 'samples' }) });
    renderInFrame(<AppFrame />, '/nowhere');
    await act(async () => {});
    expect(screen.queryByRole('heading')).toBeNull();
    expect(rail().some((b) => b.hasAttribute('aria-current'))).toBe(false);
  });

  it('marks the root as a drop target and adds the library mode once it is known', async () => {
    let answer: (v: unknown) => void = () => {};
    fakeProgram({ 'config/Get': () => new Promise((r) => (answer = r)) });
    const { container } = renderInFrame(<AppFrame />);
    const root = container.querySelector('[data-file-drop-target]')!;
    expect(root).not.toBeNull();
    expect(root.hasAttribute('data-library-mode')).toBe(false);
    await act(async () => answer({ libraryMode: 'tracks' }));
    await waitFor(() => expect(root.getAttribute('data-library-mode')).toBe('tracks'));
  });
});
