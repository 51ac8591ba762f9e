import { act, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { SWRConfig, useSWRConfig } from 'swr';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { cacheConfig, queryKeys, revalidatePrefix, throttled, useQuery } from './cache';

afterEach(() => vi.unstubAllGlobals());

function Facets({ id }: { id: string }) {
  const q = useQuery<{ keys: string[] }>(queryKeys.sampleFacets());
  return <span data-testid={id}>{q.data ? q.data.keys.join(',') : 'loading'}</span>;
}

describe('library data cache', () => {
  it('two views asking for one entry at once share one fetch', async () => {
    const p = fakeProgram({ 'library/GetFacets': () => ({ keys: ['A'] }) });
    render(
      <SWRConfig value={{ ...cacheConfig, provider: () => new Map() }}>
        <Facets id="a" />
        <Facets id="b" />
      </SWRConfig>,
    );
    await waitFor(() => expect(screen.getByTestId('b').textContent).toBe('A'));
    expect(p.calls.filter((c) => c.method === 'GetFacets')).toHaveLength(1);
  });

  it('a refresh fetches mounted entries again and drops the data of the others', async () => {
    let counts = 0;
    const p = fakeProgram({
      'library/GetFacets': () => ({ keys: ['A'] }),
      'library/CountSamples': () => ++counts,
      'track/GetTrackFacets': () => ({}),
    });
    let peek: ReturnType<typeof useSWRConfig>['cache'] | null = null;
    function Page() {
      const [showFacets, setShowFacets] = useState(true);
      const count = useQuery<number>(queryKeys.sampleCount());
      peek = useSWRConfig().cache;
      return (
        <>
          <button onClick={() => setShowFacets(false)}>leave</button>
          <span data-testid="count">{String(count.data)}</span>
          {showFacets ? <Facets id="f" /> : null}
        </>
      );
    }
    // The refresh works on the page's one cache, as the frame sets it up.
    render(
      <SWRConfig value={cacheConfig}>
        <Page />
      </SWRConfig>,
    );
    await waitFor(() => expect(screen.getByTestId('f').textContent).toBe('A'));
    await waitFor(() => expect(screen.getByTestId('count').textContent).toBe('1'));
    act(() => screen.getByText('leave').click());
    const facetsCalls = () => p.calls.filter((c) => c.method === 'GetFacets').length;
    const before = facetsCalls();
    // Past the 2 s sharing window, so the refresh really fetches.
    await new Promise((r) => setTimeout(r, 2050));
    await act(async () => {
      await revalidatePrefix('samples/');
    });
    await waitFor(() => expect(screen.getByTestId('count').textContent).toBe('2'));
    expect(facetsCalls()).toBe(before);
    const facetsEntry = [...(peek!.keys() as IterableIterator<string>)].find((k) => k.includes('samples/facets'));
    expect(facetsEntry && peek!.get(facetsEntry)?.data).toBeUndefined();
    expect(p.calls.some((c) => c.service === 'track')).toBe(false);
  });

  it('a throttled refresh skips calls within the interval', () => {
    let t = 0;
    const run = vi.fn();
    const refresh = throttled(run, 4000, () => t);
    const fired = [0, 1000, 3999, 4000, 7999, 8000].map((at) => {
      t = at;
      return refresh();
    });
    expect(fired).toEqual([true, false, false, true, false, true]);
    expect(run).toHaveBeenCalledTimes(3);
  });
});
