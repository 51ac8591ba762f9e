import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { LibraryModeToggle, isLibraryModeKnown, resetLibraryModeForTest, useLibraryMode } from './libraryMode';


beforeEach(() => resetLibraryModeForTest());
afterEach(() => vi.unstubAllGlobals());

function Shown({ label }: { label: string }) {
  const [mode, , known] = useLibraryMode();
  return <span data-testid={label}>{known ? mode : 'unknown'}</span>;
}

describe('library mode', () => {
  it.each([
    ['tracks', 'tracks'],
    ['midi', 'midi'],
    ['samples', 'samples'],
    ['Tracks', 'samples'],
    ['', 'samples'],
  ])('stored %j shows as %s, loaded once for every component', async (stored, want) => {
    const p = fakeProgram({ 'config/Get': () => ({ libraryMode: stored }) });
    render(
      <>
        <Shown label="a" />
        <Shown label="b" />
      </>,
    );
    expect(screen.getByTestId('a').textContent).toBe('unknown');
    await waitFor(() => expect(screen.getByTestId('a').textContent).toBe(want));
    expect(screen.getByTestId('b').textContent).toBe(want);
    expect(p.calls.filter((c) => c.method === 'Get')).toHaveLength(1);
  });

  it('stays unknown after a failed load and tries again with the next component', async () => {
    let fail = true;
    const p = fakeProgram({
      'config/Get': () => {
        if (fail) throw new Error('settings unavailable');
        return { libraryMode: 'midi' };
      },
    });
    const first = render(<Shown label="a" />);
    await waitFor(() => expect(p.calls).toHaveLength(1));
    await act(async () => {});
    expect(isLibraryModeKnown()).toBe(false);
    first.unmount();
    fail = false;
    render(<Shown label="b" />);
    await waitFor(() => expect(screen.getByTestId('b').textContent).toBe('midi'));
  });

  it('a switch reaches every mounted component at once and is stored', async () => {
    const p = fakeProgram({ 'config/Get': () => ({ libraryMode: 'samples' }), 'config/SetLibraryMode': (m) => ({ libraryMode: m }) });
    render(
      <>
        <LibraryModeToggle />
        <Shown label="other" />
      </>,
    );
    await waitFor(() => expect(screen.getByTestId('other').textContent).toBe('samples'));
    act(() => screen.getByRole('button', { name: 'Tracks' }).click());
    expect(screen.getByTestId('other').textContent).toBe('tracks');
    expect(screen.getByRole('button', { name: 'Tracks' })).toHaveAttribute('aria-pressed', 'true');
    await waitFor(() => expect(p.last()).toMatchObject({ method: 'SetLibraryMode', args: ['tracks'] }));
  });

  it('keeps the new mode when storing it fails', async () => {
    fakeProgram({
      'config/Get': () => ({ libraryMode: 'samples' }),
      'config/SetLibraryMode': () => {
        throw new Error('disk full');
      },
    });
    render(
      <>
        <LibraryModeToggle />
        <Shown label="other" />
      </>,
    );
    await waitFor(() => expect(screen.getByTestId('other').textContent).toBe('samples'));
    act(() => screen.getByRole('button', { name: 'MIDI' }).click());
    await act(async () => {});
    expect(screen.getByTestId('other').textContent).toBe('midi');
  });
});
