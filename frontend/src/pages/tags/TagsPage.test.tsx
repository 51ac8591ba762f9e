import { act, configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetLibraryModeForTest, setLibraryMode } from '../../frame/libraryMode';
import { fakeProgram, type Handler } from '../../test/fakeProgram';
import { renderInFrame } from '../../test/renderFrame';
import TagsPage from '../TagsPage';

configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  resetLibraryModeForTest();
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(560);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(900);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const stat = (id: number, name: string, group: string, source: string, count: number) => ({ id, name, group, source, count, avgConf: 0 });
const tagStats = {
  tags: [stat(1, 'kick', 'category', 'ai', 100), stat(2, 'dark', 'mood', 'auto', 1), stat(3, 'Kickdrum', 'category', 'manual', 4), stat(4, 'unused', 'mood', 'ai', 0)],
  sourceTotals: { ai: 100, auto: 1, manual: 4 },
  totalTags: 4,
  totalRel: 105,
  groupSamples: { category: 104, mood: 1 },
};
const sample = (id: number) => ({ id, path: `/lib/s${id}.wav`, name: `s${id}.wav`, ext: '.wav', size: 1 });

function program(extra: Record<string, Handler> = {}) {
  return fakeProgram({
    'config/Get': () => ({ libraryMode: 'samples' }),
    'config/SetLibraryMode': (m) => ({ libraryMode: m }),
    'library/GetTagStats': () => tagStats,
    'track/GetTrackTagStats': () => ({ ...tagStats, tags: [stat(9, 'deep', 'genre', 'ai', 3)] }),
    'library/ListSamples': () => [sample(2), sample(1), sample(2)],
    'library/GetFilterStats': () => ({ total: 2, loops: 1, bpm: [{ label: '120-130', count: 2 }], keys: [], duration: [] }),
    'track/ListTracks': () => [{ id: 5, path: '/t/5.mp3', name: '5.mp3' }],
    'track/GetTrackFilterStats': () => ({ total: 1, energy: [{ label: '5', count: 1 }], keys: [], bpm: [], duration: [] }),
    'track/ListCues': () => [],
    'player/WaveformStereo': () => null,
    ...extra,
  });
}

const cloudTag = (name: string) => within(screen.getByTestId('tag-cloud')).getByRole('button', { name });
const loads = (p: ReturnType<typeof fakeProgram>, method: string) =>
  p.calls.filter((c) => c.method === method).map((c) => c.args[0] as { tags: string[]; tagMode: string; limit: number });

function Probe() {
  const location = useLocation();
  return <div data-testid="library-state">{JSON.stringify(location.state)}</div>;
}

function renderPage() {
  return renderInFrame(
    <Routes>
      <Route path="/tags" element={<TagsPage />} />
      <Route path="/" element={<Probe />} />
    </Routes>,
    '/tags',
  );
}

describe('Tags page', () => {
  it('draws the used tags as a cloud sized by count and filters them by search', async () => {
    program();
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    expect(getComputedStyle(cloudTag('kick')).fontSize).toBe('42px');
    expect(getComputedStyle(cloudTag('dark')).fontSize).toBe('15px');
    expect(cloudTag('kick').getAttribute('title')).toBe('100 samples · Category');
    expect(within(screen.getByTestId('tag-cloud')).queryByRole('button', { name: 'unused' })).toBeNull();

    fireEvent.change(screen.getByLabelText('Search tags'), { target: { value: ' KICK' } });
    expect(within(screen.getByTestId('tag-cloud')).getAllByRole('button')).toHaveLength(3);
    await waitFor(() => expect(within(screen.getByTestId('tag-cloud')).getAllByRole('button').map((b) => b.textContent)).toEqual(['kick', 'Kickdrum']));
  });

  it('loads the picked tags’ items, reloads on OR and opens the Library page with the picks', async () => {
    const p = program();
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    fireEvent.click(cloudTag('kick'));
    fireEvent.click(cloudTag('dark'));
    await screen.findByText('2 samples matching “kick” · “dark”');
    expect(screen.getByText('2 selected')).toBeInTheDocument();
    expect(loads(p, 'ListSamples').at(-1)).toMatchObject({ tags: ['kick', 'dark'], tagMode: 'all', limit: 2000 });
    expect(loads(p, 'GetFilterStats').at(-1)).toMatchObject({ tags: ['kick', 'dark'], tagMode: 'all', limit: 2000 });
    // Sorted by name in the page, the repeated row shown once.
    const rows = within(screen.getByRole('table', { name: 'Samples' })).getAllByRole('row').slice(1);
    expect(rows.map((r) => r.getAttribute('data-id'))).toEqual(['1', '2']);

    fireEvent.click(screen.getByRole('button', { name: 'OR' }));
    await waitFor(() => expect(loads(p, 'ListSamples').at(-1)).toMatchObject({ tagMode: 'any' }));

    fireEvent.click(screen.getByRole('button', { name: 'Open in Browser' }));
    expect(JSON.parse((await screen.findByTestId('library-state')).textContent!)).toEqual({ tags: ['kick', 'dark'], tagMode: 'any' });
  });

  it('keeps the previous items when a load fails', async () => {
    let fail = false;
    program({
      'library/ListSamples': () => {
        if (fail) throw new Error('database is locked');
        return [sample(1)];
      },
    });
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    fireEvent.click(cloudTag('kick'));
    await screen.findByText('1 sample matching “kick”');
    fail = true;
    fireEvent.click(cloudTag('dark'));
    await screen.findByText('Load failed: database is locked');
    expect(screen.getByRole('table', { name: 'Samples' }).querySelectorAll('[data-id]')).toHaveLength(1);
  });

  it('clears the picks when the library mode changes and lists tracks in tracks mode', async () => {
    const p = program();
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    fireEvent.click(cloudTag('kick'));
    await screen.findByText('2 samples matching “kick”');
    act(() => setLibraryMode('tracks'));
    await screen.findByText('Select a tag to browse tracks');
    expect(loads(p, 'ListTracks')).toEqual([]);
    fireEvent.click(await screen.findByRole('button', { name: 'deep' }));
    await screen.findByText('1 track matching “deep”');
    expect(loads(p, 'GetTrackFilterStats').at(-1)).toMatchObject({ tags: ['deep'], tagMode: 'all', limit: 2000 });
    expect(screen.getByRole('table', { name: 'Tracks' })).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Charts' }));
    expect(await screen.findByText('Selection: 1 track')).toBeInTheDocument();
    expect(screen.getByRole('figure', { name: 'Energy distribution' })).toBeInTheDocument();
  });

  it('shows the selection’s loops in samples mode and groups the list by source', async () => {
    program();
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    fireEvent.click(cloudTag('kick'));
    await screen.findByText('2 samples matching “kick”');
    fireEvent.click(screen.getByRole('button', { name: 'Charts' }));
    expect(await screen.findByText('Selection: 2 samples · 1 loop / 0 one-shot')).toBeInTheDocument();
    expect(screen.getByRole('figure', { name: 'BPM distribution' })).toBeInTheDocument();
    expect(screen.queryByRole('figure', { name: 'Key distribution' })).toBeNull();
    expect(screen.getByRole('figure', { name: 'Samples by taxonomy dimension' })).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Tag list' }));
    fireEvent.mouseDown(screen.getByRole('combobox', { name: 'Group by' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Source' }));
    const groups = screen.getAllByRole('region').map((r) => r.getAttribute('aria-label'));
    expect(groups).toEqual(expect.arrayContaining(['AI-generated (1)', 'Auto (heuristic) (1)', 'Manual (1)']));
    expect(screen.getByRole('button', { name: 'kick · 100' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('fetches the statistics again on a completion and at most once per 4 s on progress, only in samples mode', async () => {
    const p = program();
    renderPage();
    await screen.findByText('4 tags · 105 refs');
    const fetched = () => p.calls.filter((c) => c.method === 'GetTagStats').length;
    const before = fetched();
    await act(async () => p.emit('library:tag-complete', null));
    await waitFor(() => expect(fetched()).toBe(before + 1));
    await act(async () => {
      p.emit('library:scan-progress', { phase: 'walking' });
      p.emit('library:analysis-progress', { phase: 'running' });
    });
    await waitFor(() => expect(fetched()).toBe(before + 2));
    await new Promise((r) => setTimeout(r, 50));
    expect(fetched()).toBe(before + 2);
    await act(async () => p.emit('track:tag-complete', null));
    await new Promise((r) => setTimeout(r, 50));
    expect(fetched()).toBe(before + 2);
  });

  it('leaves the view empty when the statistics fail', async () => {
    program({
      'library/GetTagStats': () => {
        throw new Error('database is locked');
      },
    });
    renderPage();
    await screen.findByText('Select a tag to browse samples');
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText(/No used tags yet/)).toBeNull();
    expect(screen.queryByText(/database is locked/)).toBeNull();
  });

  it('says so when no tag is used yet', async () => {
    program({ 'library/GetTagStats': () => ({ tags: [stat(4, 'unused', 'mood', 'ai', 0)], totalTags: 1, totalRel: 0 }) });
    renderPage();
    await screen.findByText('No used tags yet. Run Analyze + Tag on the Browser page.');
  });
});
