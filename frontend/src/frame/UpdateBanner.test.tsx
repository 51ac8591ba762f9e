import { act, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { renderInFrame } from '../test/renderFrame';
import { UPDATE_CHECK_INTERVAL_MS, UpdateBanner } from './UpdateBanner';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const offer = { version: '0.1.21', releaseDate: '', releaseNotes: '', size: 1, downloadURL: 'x', checksum: 'y' };

describe('UpdateBanner', () => {
  it('shows nothing, not even a notice, when the check fails', async () => {
    const p = fakeProgram({
      'services/CheckForUpdate': () => {
        throw new Error('failed to fetch update manifest: unexpected status: 404');
      },
    });
    const { container } = renderInFrame(<UpdateBanner />);
    await waitFor(() => expect(p.calls).toHaveLength(1));
    await act(async () => {});
    expect(container.textContent).toBe('');
    expect(screen.queryByText(/failed/i)).toBeNull();
  });

  it('offers a known update and reports a failed download, then lets the user try again', async () => {
    let finish: (e?: Error) => void = () => {};
    fakeProgram({
      'services/CheckForUpdate': () => offer,
      'services/DownloadAndApply': () => new Promise((_r, reject) => (finish = (e) => reject(e))),
    });
    renderInFrame(<UpdateBanner />);
    expect(await screen.findByText('MarrowTide 0.1.21 is available.')).toBeInTheDocument();
    act(() => screen.getByRole('button', { name: 'Update Now' }).click());
    const busy = await screen.findByRole('button', { name: 'Updating…' });
    expect(busy).toBeDisabled();
    await act(async () => finish(new Error('auto-update is only supported on macOS')));
    expect(await screen.findByText('Update failed: auto-update is only supported on macOS')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Update Now' })).toBeEnabled();
  });

  it('checks again every six hours and keeps an offer when a later check finds none', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: unknown = offer;
    const p = fakeProgram({ 'services/CheckForUpdate': () => answer });
    renderInFrame(<UpdateBanner />);
    expect(await screen.findByText('MarrowTide 0.1.21 is available.')).toBeInTheDocument();
    answer = null;
    await act(async () => {
      vi.advanceTimersByTime(UPDATE_CHECK_INTERVAL_MS);
    });
    await waitFor(() => expect(p.calls).toHaveLength(2));
    expect(screen.getByText('MarrowTide 0.1.21 is available.')).toBeInTheDocument();
    expect(UPDATE_CHECK_INTERVAL_MS).toBe(21_600_000);
  });
});
