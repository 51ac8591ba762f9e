import { act, render, screen, waitFor } from '@testing-library/react';
import { SWRConfig } from 'swr';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { cacheConfig, fetchKey, queryKeys, revalidatePrefix, useQuery } from './cache';
import { dedupeBy, dedupeById } from './dedupe';
import { StatusBar, statusText } from './StatusBar';
import { readFolderSort, readOpen, readPlayerView, storageKeys } from './storage';

afterEach(() => vi.unstubAllGlobals());

describe('dedupe', () => {
  it('keeps the first element of each id, in order', () => {
    const items = [{ id: 3, n: 'a' }, { id: 1, n: 'b' }, { id: 3, n: 'c' }];
    expect(dedupeById(items)).toEqual([{ id: 3, n: 'a' }, { id: 1, n: 'b' }]);
    expect(dedupeBy(['Kick', 'kick', 'Snare'], (s) => s.toLowerCase())).toEqual(['Kick', 'Snare']);
  });
});

describe('StatusBar', () => {
  it.each([
    [5, undefined, 'Showing 5'],
    [5, 0, 'Showing 5'],
    [5, 5, 'Showing 5'],
    [500, 12345, `Showing 500 of ${(12345).toLocaleString()}`],
  ])('shown %i of %s reads %j', (shown, total, text) => {
    expect(statusText(shown, total)).toBe(text);
  });

  it('shows the detail whole as a tooltip text', () => {
    render(<StatusBar shown={2} total={9} detail="/very/long/folder/path" />);
    expect(screen.getByText('/very/long/folder/path')).toBeInTheDocument();
  });
});

describe('local storage values', () => {
  beforeEach(() => localStorage.clear());

  it('reads panel flags as open unless "0" and unknown sorts as the default', () => {
    expect(readOpen(storageKeys.filtersOpen)).toBe(true);
    localStorage.setItem(storageKeys.filtersOpen, '0');
    expect(readOpen(storageKeys.filtersOpen)).toBe(false);
    localStorage.setItem(storageKeys.trackFolderSort, 'size-desc');
    localStorage.setItem(storageKeys.midiFolderSort, 'random');
    expect(readFolderSort(storageKeys.trackFolderSort)).toBe('size-desc');
    expect(readFolderSort(storageKeys.midiFolderSort)).toBe('name-asc');
  });

  it('moves the player view from the former key once', () => {
    localStorage.setItem('pebbleloom.playerView', 'spectrogram');
    expect(readPlayerView()).toBe('spectrogram');
    expect(localStorage.getItem('marrowtide.playerView')).toBe('spectrogram');
    expect(localStorage.getItem('pebbleloom.playerView')).toBeNull();
    localStorage.setItem('pebbleloom.playerView', 'spectrogram');
    localStorage.setItem('marrowtide.playerView', 'waveform');
    expect(readPlayerView()).toBe('waveform');
    expect(localStorage.getItem('pebbleloom.playerView')).toBe('spectrogram');
  });
});

describe('data cache', () => {
  it('writes argument records into keys as JSON text', () => {
    expect(queryKeys.sampleTagTreeFiltered(4)).toEqual(['samples/tagTreeFiltered', '{"folderId":4}']);
    expect(queryKeys.sampleExploreData()).toEqual(['samples/exploreData', null, 8000]);
    expect(queryKeys.trackExploreData({ genre: 'dub' }, 100)).toEqual(['tracks/exploreData', '{"genre":"dub"}', 100]);
  });

  it.each([
    [queryKeys.sampleFolders(), 'library/ListFolders', null, []],
    [queryKeys.samplePathTree(7), 'library/GetPathTreeForFolder', null, []],
    [queryKeys.sampleTags(), 'library/ListTags', [{ name: 'kick', count: 2 }, { name: 'unused', count: 0 }], ['kick']],
    [queryKeys.sampleCount(), 'library/CountSamples', 12, 12],
    [queryKeys.trackFolders(), 'track/ListTrackFolders', null, []],
  ])('%j fetches through its facade call', async (key, target, reply, want) => {
    const p = fakeProgram({ [target]: () => reply });
    await expect(fetchKey(key)).resolves.toEqual(want);
    expect(`${p.last().service}/${p.last().method}`).toBe(target);
  });

  it('passes the filter of an explore key to its facade with the defaults', async () => {
    const p = fakeProgram({ 'library/GetExploreData': () => ({}) });
    await fetchKey(queryKeys.sampleExploreData({ folderId: 2 }));
    expect(p.last().args).toEqual([expect.objectContaining({ folderId: 2, limit: 0 }), 8000]);
  });

  it('refreshes the entries of a prefix only, keeping the old data while it loads and after a failure', async () => {
    let folders: unknown = [{ id: 1 }];
    let tracks = 0;
    fakeProgram({
      'library/ListFolders': () => {
        if (folders instanceof Error) throw folders;
        return folders;
      },
      'track/ListTrackFolders': () => [{ id: ++tracks }],
    });
    function Probe() {
      const s = useQuery<{ id: number }[]>(queryKeys.sampleFolders());
      const t = useQuery<{ id: number }[]>(queryKeys.trackFolders());
      return <span data-testid="v">{`${s.data?.map((f) => f.id).join(',')}|${t.data?.[0]?.id}`}</span>;
    }
    // The global cache is the page's; this test runs on its own.
    render(
      <SWRConfig value={cacheConfig}>
        <Probe />
      </SWRConfig>,
    );
    await waitFor(() => expect(screen.getByTestId('v').textContent).toBe('1|1'));
    folders = [{ id: 1 }, { id: 2 }];
    await act(async () => {
      await revalidatePrefix('samples/');
    });
    await waitFor(() => expect(screen.getByTestId('v').textContent).toBe('1,2|1'));
    folders = new Error('database is locked');
    await act(async () => {
      await revalidatePrefix('samples/').catch(() => {});
    });
    expect(screen.getByTestId('v').textContent).toBe('1,2|1');
  });
});
