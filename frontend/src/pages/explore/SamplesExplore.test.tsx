import { act, cleanup, configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Route, Routes, useLocation } from 'react-router';
import { fakeProgram, type Handler } from '../../test/fakeProgram';
import { renderInFrame } from '../../test/renderFrame';
import { SamplesExplore } from './SamplesExplore';

configure({ asyncUtilTimeout: 5000 });

// No WebGL under jsdom: the scene draws into a stand-in renderer.
vi.mock('./renderer', () => ({
  createRenderer: () => ({
    domElement: document.createElement('canvas'),
    setPixelRatio: () => {},
    setSize: () => {},
    render: () => {},
    dispose: () => {},
  }),
}));

// jsdom has no PointerEvent; a mouse event with a pointer id serves.
class TestPointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

const W = 900;
const H = 560;

function layOut() {
  vi.stubGlobal('PointerEvent', TestPointerEvent);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(W);
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(H);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
}

// Three points: one at the centre of the view, two far off to the corners.
const points = [
  { id: 1, name: 'kick_Am_120.wav', key: 'A', scale: 'minor', bpm: 120, isLoop: true, keySource: 'name', category: 'Drum', x: 0, y: 0, z: 0 },
  { id: 2, name: 'bass_C.wav', key: 'C', scale: 'major', bpm: 90, isLoop: false, category: 'Bass', x: 0.5, y: 0.4, z: 0 },
  { id: 3, name: 'pad.wav', key: null, bpm: null, category: '', x: -0.5, y: -0.4, z: 0 },
];
const map = {
  points,
  total: 5,
  analyzed: 3,
  keyWheel: [
    { key: 'A', major: 0, minor: 4 },
    { key: 'C', major: 2, minor: 0 },
    { key: 'B', major: 1, minor: 0 },
  ],
  correlations: null,
  categories: [
    { id: 1, name: 'Drum', color: '#ef5350', count: 1 },
    { id: 2, name: 'Bass', color: '', count: 1 },
    { id: 0, name: 'Untagged', color: '', count: 1 },
  ],
};
const sample = (id: number) => ({ id, path: `/lib/s${id}.wav`, name: `s${id}.wav`, ext: '.wav', key: 'A', scale: 'minor', duration: 1.5, tags: ['kick'] });

function program(extra: Record<string, Handler> = {}) {
  return fakeProgram({
    'library/GetExploreData': () => map,
    'library/GetSample': (id) => sample(id as number),
    'library/PrefetchDragOut': () => null,
    'library/CancelDragOut': () => null,
    'library/GetLibraryStats': () => ({ total: 5, analyzed: 3, pendingAnalysis: 2, tagged: 1, untagged: 4, folders: 2, loops: 1, oneShots: 4 }),
    'library/GetTagStats': () => ({ tags: [{ name: 'house', group: 'genre', count: 2 }], groupSamples: { genre: 2 } }),
    'player/WaveformStereo': () => null,
    ...extra,
  });
}

function Library() {
  const loc = useLocation();
  return <pre data-testid="library-state">{JSON.stringify(loc.state)}</pre>;
}

function renderPage() {
  renderInFrame(
    <Routes>
      <Route path="/explore" element={<SamplesExplore />} />
      <Route path="/" element={<Library />} />
    </Routes>,
    '/explore',
  );
}

const view = () => screen.getByTestId('galaxy-view');
const pointer = (type: 'pointerDown' | 'pointerMove' | 'pointerUp', x: number, y: number, extra: MouseEventInit = {}) =>
  fireEvent[type](view(), { clientX: x, clientY: y, button: 0, ...extra });
const navState = async () => JSON.parse((await screen.findByTestId('library-state')).textContent ?? 'null');

beforeEach(layOut);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('explore page frame', () => {
  it('shows the analysed count and, for a map without points, the empty texts', async () => {
    program({ 'library/GetExploreData': () => ({ points: null, total: 5, analyzed: 0, categories: [] }) });
    renderPage();
    expect(await screen.findByText('0 / 5 analyzed')).toBeInTheDocument();
    expect(screen.getByText('No analyzed samples to explore yet.')).toBeInTheDocument();
    expect(screen.queryByTestId('galaxy-view')).toBeNull();
  });

  it('fetches the map again when an analysis completes', async () => {
    const p = program();
    renderPage();
    await screen.findByText('3 / 5 analyzed');
    const before = p.calls.filter((c) => c.method === 'GetExploreData').length;
    act(() => p.emit('library:analysis-complete', null));
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'GetExploreData').length).toBe(before + 1));
  });
});

describe('galaxy', () => {
  it('hovering the centre point shows it; a click inspects it; Similar highlights the result and the sample', async () => {
    const p = program({ 'library/SimilarWeighted': () => [{ sample: { id: 2 }, score: 0.9 }] });
    renderPage();
    await screen.findByText('3 samples');
    pointer('pointerMove', W / 2, H / 2);
    const tip = await screen.findByRole('tooltip');
    expect(tip).toHaveTextContent('kick_Am_120.wav');
    expect(tip).toHaveTextContent('Drum');
    expect(tip).toHaveTextContent('A minor · 120 BPM · loop');
    expect(within(tip).getByTitle('Key from filename')).toBeInTheDocument();
    pointer('pointerDown', W / 2, H / 2);
    pointer('pointerUp', W / 2, H / 2);
    const details = screen.getByLabelText('Sample details');
    expect(await within(details).findByText('s1.wav')).toBeInTheDocument();
    expect(within(details).getByText('A minor (8A)')).toBeInTheDocument();
    expect(p.calls.find((c) => c.method === 'PrefetchDragOut')?.args).toEqual(['samples', [1]]);
    fireEvent.click(within(details).getByRole('button', { name: 'Similar' }));
    expect(await screen.findByText('1 similar sample(s) highlighted')).toBeInTheDocument();
    expect(screen.getByText('2 selected')).toBeInTheDocument();
  });

  it('Shift + drag over the view selects every point in front; Browse selection opens the Library with their ids', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.keyDown(window, { key: 'Shift' });
    pointer('pointerDown', 0, 0, { shiftKey: true });
    pointer('pointerMove', W, H, { shiftKey: true });
    expect(screen.getByTestId('galaxy-box')).toBeInTheDocument();
    pointer('pointerUp', W, H, { shiftKey: true });
    expect(await screen.findByText('3 selected')).toBeInTheDocument();
    // a click-sized box clears the set
    pointer('pointerDown', 10, 10, { shiftKey: true });
    pointer('pointerUp', 12, 12, { shiftKey: true });
    await waitFor(() => expect(screen.queryByText('3 selected')).toBeNull());
    pointer('pointerDown', W / 2 - 5, H / 2 - 5, { shiftKey: true });
    pointer('pointerMove', W / 2 + 5, H / 2 + 5, { shiftKey: true });
    pointer('pointerUp', W / 2 + 5, H / 2 + 5, { shiftKey: true });
    await screen.findByText('1 selected');
    fireEvent.click(screen.getByRole('button', { name: 'Browse selection' }));
    expect(await navState()).toEqual({ ids: [1] });
    expect(await screen.findByText('Opened Library with 1 selected sample(s)')).toBeInTheDocument();
  });

  it('a key no sample has empties the galaxy but keeps the legend to clear it', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    const settings = screen.getByLabelText('Galaxy settings');
    fireEvent.click(within(settings).getByRole('button', { name: 'F' }));
    expect(await within(settings).findByText('0 samples')).toBeInTheDocument();
    fireEvent.click(within(settings).getByRole('button', { name: 'Clear' }));
    expect(await within(settings).findByText('3 samples')).toBeInTheDocument();
  });

  it('the details panel keeps a failed favourite flipped, saves the memo on blur and reports each outcome', async () => {
    const p = program({
      'library/SetFavorite': () => Promise.reject(new Error('database is locked')),
      'library/SetMemo': () => Promise.reject(new Error('disk full')),
      'library/CopyPath': () => null,
    });
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    const details = screen.getByLabelText('Sample details');
    fireEvent.click(await within(details).findByRole('button', { name: 'Favorite' }));
    expect(await screen.findByText('Favorite failed: database is locked')).toBeInTheDocument();
    expect(within(details).getByRole('button', { name: 'Unfavorite' })).toBeInTheDocument();
    const memo = within(details).getByPlaceholderText('Memo…');
    fireEvent.change(memo, { target: { value: 'dusty' } });
    fireEvent.blur(memo);
    expect(await screen.findByText('Save memo failed: disk full')).toBeInTheDocument();
    expect(p.calls.find((c) => c.method === 'SetMemo')?.args).toEqual([1, 'dusty']);
    fireEvent.click(within(details).getByRole('button', { name: 'Copy path' }));
    expect(await screen.findByText('Path copied')).toBeInTheDocument();
    expect(p.calls.find((c) => c.method === 'CopyPath')?.args).toEqual(['/lib/s1.wav']);
  });

  it('arrow keys walk the points in map order, fetching each, but not while typing', async () => {
    const p = program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'GetSample').map((c) => c.args[0])).toEqual([1, 2, 1]));
    const memo = await within(screen.getByLabelText('Sample details')).findByPlaceholderText('Memo…');
    fireEvent.keyDown(memo, { key: 'ArrowDown' });
    await new Promise((r) => setTimeout(r, 30));
    expect(p.calls.filter((c) => c.method === 'GetSample')).toHaveLength(3);
  });
});

describe('chart tabs', () => {
  it('the dashboard waits for the statistics, then shows their counts', async () => {
    let fail = true;
    const p = program({ 'library/GetLibraryStats': () => (fail ? Promise.reject(new Error('busy')) : { total: 5, analyzed: 3, folders: 2, pendingAnalysis: 2 }) });
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.click(screen.getByRole('tab', { name: /Dashboard/ }));
    expect(await screen.findByText('Loading library statistics…')).toBeInTheDocument();
    // the next refresh fetches the statistics again
    fail = false;
    act(() => p.emit('library:analysis-complete', null));
    const total = (await screen.findByText('Total samples')).closest('[data-card]') as HTMLElement;
    expect(total).toHaveTextContent('5');
    expect(total).toHaveTextContent('2 folders');
    expect(screen.getByText('60%')).toBeInTheDocument();
  });

  it('hovering A minor keeps only the compatible wedges bright; a click opens the Library with its key', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.click(screen.getByRole('tab', { name: /Tonality/ }));
    const wheel = await screen.findByRole('img', { name: 'Key wheel' });
    const wedge = (code: string) => wheel.querySelector(`path[data-code="${code}"]`) as SVGPathElement;
    fireEvent.mouseEnter(wedge('8A'));
    expect(wedge('8A').getAttribute('opacity')).toBe('0.5');
    expect(wedge('8B').getAttribute('opacity')).toBe('0.9');
    expect(Number(wedge('1B').getAttribute('opacity'))).toBeCloseTo(0.9 * 0.18);
    expect(within(wheel).getByText('4')).toBeInTheDocument();
    fireEvent.click(wedge('8A'));
    expect(await navState()).toEqual({ key: 'A', scale: 'minor' });
  });

  it('a key × tempo cell opens the Library with its key and band', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.click(screen.getByRole('tab', { name: /Tonality/ }));
    fireEvent.click(await screen.findByRole('gridcell', { name: 'A · 120 BPM · 1' }));
    expect(await navState()).toEqual({ key: 'A', bpmMin: 120, bpmMax: 140 });
  });

  it('taxonomy cards show the top tags, or say a dimension has none', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.click(screen.getByRole('tab', { name: /Taxonomy/ }));
    const type = await screen.findByRole('region', { name: 'Type' });
    expect(type).toHaveTextContent('No type tags yet.');
    expect(await within(screen.getByRole('region', { name: 'Genre' })).findByText('2 samples')).toBeInTheDocument();
  });

  it('insights without correlations say so', async () => {
    program();
    renderPage();
    await screen.findByText('3 samples');
    fireEvent.click(screen.getByRole('tab', { name: /Insights/ }));
    expect(await screen.findByText('Not enough analyzed samples for feature correlations.')).toBeInTheDocument();
  });
});
