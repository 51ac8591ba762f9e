import { act, configure, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram, type Handler } from '../../test/fakeProgram';
import { renderInFrame } from '../../test/renderFrame';
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import SamplesView from './SamplesView';

// Whole views render slowly on a loaded build machine.
configure({ asyncUtilTimeout: 5000 });

function layOut() {
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(560);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(900);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
}

const sample = (id: number, folderId = 1) => ({ id, folderId, path: `/lib/f${folderId}/s${id}.wav`, name: `s${id}.wav`, ext: '.wav', size: 100 });
const page = (from: number, n: number, folderId = 1) => Array.from({ length: n }, (_, i) => sample(from + i, folderId));

function program(extra: Record<string, Handler> = {}) {
  return fakeProgram({
    'library/ListFolders': () => [{ id: 1, path: '/lib/f1', sampleCount: 2 }, { id: 2, path: '/lib/f2', sampleCount: 1 }],
    'library/GetFacets': () => ({ keys: ['A', 'C'], bpmMax: 180, durMax: 12 }),
    'library/CountSamples': () => 3,
    'library/ListTags': () => [],
    'library/ListTagTreeFiltered': () => [{ name: 'kick', rollupCount: 2 }, { name: 'snare', rollupCount: 1 }],
    'library/GetPathTreeForFolder': () => [],
    'library/GetPathSegments': () => [],
    'library/ListSamples': () => [sample(1), sample(2), sample(3, 2)],
    'library/PrefetchDragOut': () => null,
    'player/WaveformStereo': () => null,
    ...extra,
  });
}

const listCalls = (p: ReturnType<typeof fakeProgram>) =>
  p.calls.filter((c) => c.method === 'ListSamples').map((c) => c.args[0] as Record<string, unknown>);

beforeEach(() => {
  localStorage.clear();
  layOut();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('samples view loading', () => {
  it('asks for a second page after exactly 500 rows; an empty reply ends paging', async () => {
    const p = program({
      'library/ListSamples': (req) => ((req as { offset: number }).offset === 0 ? page(1, 500) : []),
    });
    renderInFrame(<SamplesView />);
    await screen.findByText('500 shown');
    const table = screen.getByRole('table', { name: 'Samples' });
    // scroll to the end, where the table asks for more
    vi.spyOn(table, 'scrollTop', 'get').mockReturnValue(500 * 28);
    fireEvent.scroll(table);
    await waitFor(() => expect(listCalls(p).map((r) => r.offset)).toEqual([0, 500]));
    fireEvent.scroll(table);
    await new Promise((r) => setTimeout(r, 50));
    expect(listCalls(p)).toHaveLength(2);
  });

  it('shows only the reply of the newest request while typing', async () => {
    const waiting: Record<string, (rows: unknown) => void> = {};
    program({
      'library/ListSamples': (req) =>
        new Promise((resolve) => {
          waiting[(req as { search: string }).search] = resolve;
        }),
    });
    renderInFrame(<SamplesView />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Search samples' }), { target: { value: 'kick' } });
    await waitFor(() => expect(waiting.kick).toBeDefined());
    await act(async () => waiting.kick([sample(7)]));
    await act(async () => waiting['']([sample(1), sample(2)]));
    expect(await screen.findByText('1 shown')).toBeInTheDocument();
    expect(screen.getByText('s7.wav')).toBeInTheDocument();
  });

  it('lists navigation ids in one request of at most 5000 and then asks no more', async () => {
    const ids = Array.from({ length: 6000 }, (_, i) => i + 1);
    const p = program({ 'library/ListSamples': () => page(1, 5000) });
    renderInFrame(<SamplesNav ids={ids} />);
    await screen.findByText('5000 shown');
    const reqs = listCalls(p);
    expect(reqs.at(-1)).toMatchObject({ limit: 5000, offset: 0 });
    expect((reqs.at(-1)!.ids as number[]).length).toBe(6000);
    const table = screen.getByRole('table', { name: 'Samples' });
    vi.spyOn(table, 'scrollTop', 'get').mockReturnValue(5000 * 28);
    fireEvent.scroll(table);
    await new Promise((r) => setTimeout(r, 50));
    expect(listCalls(p).every((r) => r.offset === 0)).toBe(true);
    expect(screen.getByText('Clear selection (6000)')).toBeInTheDocument();
  });
});

// Navigation state handed over by another page.
function SamplesNav({ ids }: { ids: number[] }) {
  const navigate = useNavigate();
  useEffect(() => {
    navigate('/', { state: { ids } });
  }, [navigate, ids]);
  return <SamplesView />;
}

describe('samples view filters and folders', () => {
  it('a folder click clears tags and path segments but keeps the key, and fetches that folder’s trees', async () => {
    const p = program();
    renderInFrame(<SamplesView />);
    fireEvent.click(await screen.findByText('kick'));
    await waitFor(() => expect(listCalls(p).at(-1)).toMatchObject({ tags: ['kick'] }));
    fireEvent.click(screen.getByRole('button', { name: 'Tonality' }));
    fireEvent.mouseDown(within(document.querySelector('.MuiPopover-root') as HTMLElement).getAllByRole('combobox')[0]);
    fireEvent.click(await screen.findByRole('option', { name: 'A' }));
    await waitFor(() => expect(listCalls(p).at(-1)).toMatchObject({ tags: ['kick'], key: 'A' }));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    const folderRow = within(screen.getByRole('list', { name: 'Sample folders' })).getByText('f2');
    fireEvent.click(folderRow);
    await waitFor(() => expect(listCalls(p).at(-1)).toMatchObject({ folderId: 2, tags: [], pathSegments: [], key: 'A' }));
    await waitFor(() => {
      expect(p.calls.some((c) => c.method === 'ListTagTreeFiltered' && (c.args[0] as { folderId: number }).folderId === 2)).toBe(true);
      expect(p.calls.some((c) => c.method === 'GetPathTreeForFolder' && c.args[0] === 2)).toBe(true);
    });
  });

  it('a tag clicked again with multi-select off clears the tag filter; another replaces it', async () => {
    const p = program();
    renderInFrame(<SamplesView />);
    fireEvent.click(await screen.findByText('kick'));
    const tree = screen.getByRole('tree', { name: 'Tags' });
    fireEvent.click(within(tree).getByText('snare'));
    await waitFor(() => expect(listCalls(p).at(-1)).toMatchObject({ tags: ['snare'] }));
    fireEvent.click(within(tree).getByText('snare'));
    await waitFor(() => expect(listCalls(p).at(-1)).toMatchObject({ tags: [] }));
  });

  it('removing the folder of the selected sample clears the details and its rows', async () => {
    let folders = [{ id: 1, path: '/lib/f1', sampleCount: 2 }, { id: 2, path: '/lib/f2', sampleCount: 1 }];
    const p = program({
      'library/ListFolders': () => folders,
      'library/RemoveFolder': (id) => {
        folders = folders.filter((f) => f.id !== id);
      },
    });
    renderInFrame(<SamplesView />);
    await screen.findByText('s1.wav');
    fireEvent.click(within(screen.getByRole('table', { name: 'Samples' })).getByText('s1.wav'));
    expect(within(screen.getByLabelText('Details')).getAllByText('s1.wav').length).toBeGreaterThan(0);
    const f1 = within(screen.getByRole('list', { name: 'Sample folders' })).getByText('f1').closest('[role="button"]') as HTMLElement;
    fireEvent.click(within(f1).getByRole('button', { name: 'Remove folder' }));
    expect(await screen.findByText(/Remove "\/lib\/f1" and its indexed samples from MarrowTide\?/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('Sample source removed')).toBeInTheDocument();
    expect(p.calls.find((c) => c.method === 'RemoveFolder')?.args).toEqual([1]);
    expect(screen.getByText('Select a sample to see its details.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('f1')).toBeNull());
    expect(screen.getByText('f2')).toBeInTheDocument();
  });

  it('a failed favourite restores the star and says so', async () => {
    program({ 'library/SetFavorite': () => Promise.reject(new Error('database is locked')) });
    renderInFrame(<SamplesView />);
    await screen.findByText('s2.wav');
    fireEvent.click(within(screen.getByRole('table', { name: 'Samples' })).getAllByRole('button', { name: 'Favorite' })[1]);
    expect(await screen.findByText('Favorite failed: database is locked')).toBeInTheDocument();
    expect(within(screen.getByRole('table', { name: 'Samples' })).queryAllByRole('button', { name: 'Unfavorite' })).toHaveLength(0);
  });

  it('arrow keys walk the rows and Enter toggles the favourite, but not while typing', async () => {
    const p = program({ 'library/SetFavorite': () => null });
    renderInFrame(<SamplesView />);
    await screen.findByText('3 shown');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(within(screen.getByLabelText('Details')).getAllByText('s3.wav').length).toBeGreaterThan(0);
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Search samples' }), { key: 'Enter' });
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'SetFavorite').map((c) => c.args)).toEqual([[3, true]]));
  });
});

describe('samples view events', () => {
  it('imports dropped sample folders and ignores drops for other libraries', async () => {
    const p = program();
    renderInFrame(<SamplesView />);
    await screen.findByText('3 shown');
    act(() => p.emit('files-dropped', { mode: 'tracks', folderIds: [4] }));
    act(() => p.emit('files-dropped', [{ mode: 'samples', folderIds: [4, 5] }]));
    expect(await screen.findByText('Importing 2 dropped folders…')).toBeInTheDocument();
    expect(screen.queryByText('Importing dropped folder…')).toBeNull();
    act(() => p.emit('files-dropped', { mode: 'samples', error: 'no importable folders in dropped paths' }));
    expect(await screen.findByText('Import failed: no importable folders in dropped paths')).toBeInTheDocument();
  });

  it('shows scan progress, and on completion loads again with the new folder counts', async () => {
    let count = 2;
    const p = program({ 'library/ListFolders': () => [{ id: 1, path: '/lib/f1', sampleCount: count }] });
    renderInFrame(<SamplesView />);
    await screen.findByText('3 shown');
    act(() => p.emit('library:scan-progress', { phase: 'hashing', found: 10, processed: 4, added: 3 }));
    expect(await screen.findByText('Indexing 4/10 (+3 new)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Scanning…' })).toBeDisabled();
    const loads = listCalls(p).length;
    count = 9;
    act(() => p.emit('library:scan-complete', null));
    expect(await screen.findByText('Scan complete — analyzing audio…')).toBeInTheDocument();
    await waitFor(() => expect(listCalls(p).length).toBe(loads + 1));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Sample folders' })).getAllByText('9').length).toBeGreaterThan(0));
    expect(screen.queryByText('Indexing 4/10 (+3 new)')).toBeNull();
  });
});
