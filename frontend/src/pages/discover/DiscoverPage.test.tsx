import { act, configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram, type Handler } from '../../test/fakeProgram';
import { renderInFrame } from '../../test/renderFrame';
import DiscoverPage from '../DiscoverPage';

configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(560);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(900);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const analysis = {
  path: '/in/loop.wav',
  name: 'loop.wav',
  key: 'A',
  scale: 'minor',
  bpm: 124,
  duration: 7.5,
  tags: ['drums', 'dark'],
  compatibleKeys: [{ key: 'C', scale: 'major' }, { key: 'E', scale: 'minor' }],
};
const sample = (id: number, tags: string[] = []) => ({ sample: { id, path: `/lib/s${id}.wav`, name: `s${id}.wav`, ext: '.wav', tags }, score: 0.9 });
const track = (id: number) => ({ track: { id, path: `/t/${id}.mp3`, name: `t${id}.mp3`, artist: 'DJ', title: `Song ${id}` }, score: 0.8 });

type Opts = { target: string; useKeyFilter: boolean; useBpmFilter: boolean; useCategoryFilter: boolean; bpmTolerancePct: number };

function program(extra: Record<string, Handler> = {}) {
  return fakeProgram({
    'library/MatchTrack': (_path, o) => {
      const opts = o as Opts;
      if (!opts.useKeyFilter && !opts.useBpmFilter && !opts.useCategoryFilter) return { analysis };
      return opts.target === 'tracks'
        ? { analysis, tracks: [track(7), track(8), track(7)] }
        : { analysis, samples: [sample(1, ['kick', 'dark']), sample(2, ['snare']), sample(1)] };
    },
    'library/SetFavorite': () => null,
    'library/PickFile': () => '/in/loop.wav',
    'player/WaveformStereo': () => null,
    ...extra,
  });
}

const matchCalls = (p: ReturnType<typeof fakeProgram>) =>
  p.calls.filter((c) => c.method === 'MatchTrack').map((c) => ({ path: c.args[0], ...(c.args[1] as Opts) }));

async function dropped(p: ReturnType<typeof fakeProgram>, files: string[]) {
  await act(async () => p.emit('discover-file-dropped', { files }));
}

async function analysed(p: ReturnType<typeof fakeProgram>) {
  renderInFrame(<DiscoverPage />);
  await dropped(p, ['/in/loop.wav']);
  await screen.findByText('A minor');
}

describe('Discover page', () => {
  it('marks its root as the discover drop zone', () => {
    program();
    const { container } = renderInFrame(<DiscoverPage />);
    const root = container.querySelector('[data-page="Discover"]')!;
    expect(root.getAttribute('data-file-drop-target')).toBe('true');
    expect(root.getAttribute('data-drop-zone')).toBe('discover');
  });

  it.each([
    [['/a.wav', '/b.wav'], 'Drop a single audio file'],
    [['/notes.txt'], 'Not an audio file'],
  ])('refuses a drop of %j', async (files, notice) => {
    const p = program();
    renderInFrame(<DiscoverPage />);
    await dropped(p, files);
    await screen.findByText(notice);
    expect(matchCalls(p)).toEqual([]);
  });

  it('analyses a dropped file with the filters off, then finds matches with the options as set', async () => {
    const p = program();
    await analysed(p);
    expect(matchCalls(p)).toEqual([
      expect.objectContaining({ path: '/in/loop.wav', useKeyFilter: false, useBpmFilter: false, useCategoryFilter: false, target: 'samples' }),
    ]);
    expect(screen.getByText('124 BPM')).toBeInTheDocument();
    expect(screen.getByText('7.5s')).toBeInTheDocument();
    expect(screen.getByText('Compatible keys: C major, E minor')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Pick a different file/ })).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByText('2 sample(s) fit loop.wav');
    expect(matchCalls(p)[1]).toMatchObject({ path: '/in/loop.wav', useKeyFilter: true, useBpmFilter: true, bpmTolerancePct: 0.06 });
    const rows = within(screen.getByRole('table', { name: 'Samples' })).getAllByRole('row').slice(1);
    expect(rows.map((r) => r.getAttribute('data-id'))).toEqual(['1', '2']);
  });

  it('keeps the analysis across a target switch, hides the category switch for tracks and still sends its value', async () => {
    const p = program();
    await analysed(p);
    fireEvent.click(screen.getByLabelText('Same category / tags'));
    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByRole('table', { name: 'Samples' });

    fireEvent.click(screen.getByRole('button', { name: 'Tracks' }));
    expect(screen.queryByRole('table', { name: 'Samples' })).toBeNull();
    expect(screen.getByText('Pick or drop an audio file, tune the filters, then find matching tracks.')).toBeInTheDocument();
    expect(screen.getByText('A minor')).toBeInTheDocument();
    expect(screen.queryByLabelText('Same category / tags')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Find matching tracks' }));
    await screen.findByText('2 track(s) fit loop.wav');
    expect(matchCalls(p)[2]).toMatchObject({ target: 'tracks', useCategoryFilter: true });
    const table = screen.getByRole('table', { name: 'Tracks' });
    expect(within(table).getAllByRole('row').slice(1).map((r) => r.getAttribute('data-id'))).toEqual(['7', '8']);
    // Track results keep reply order: headers sort nothing.
    fireEvent.click(within(table).getByText('Track'));
    expect(within(table).getAllByRole('row').slice(1).map((r) => r.getAttribute('data-id'))).toEqual(['7', '8']);
  });

  it('hides the tolerance slider with the tempo filter off and keeps its value', async () => {
    const p = program();
    await analysed(p);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Tempo tolerance' }), { key: 'ArrowRight' });
    expect(screen.getByText('Tempo (±7%)')).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText('Tempo (±7%)'));
    expect(screen.queryByRole('slider', { name: 'Tempo tolerance' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByText('2 sample(s) fit loop.wav');
    expect(matchCalls(p)[1]).toMatchObject({ useBpmFilter: false, bpmTolerancePct: 0.07 });
  });

  it('keeps the previous analysis after a failed one and the previous results after a failed match', async () => {
    let fail = false;
    const p = program({
      'library/MatchTrack': (_path, o) => {
        if (fail) throw new Error('decode failed');
        return (o as Opts).useKeyFilter ? { analysis, samples: [sample(1)] } : { analysis };
      },
    });
    await analysed(p);
    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByText('1 sample(s) fit loop.wav');
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByText('Match failed: decode failed');
    expect(screen.getByRole('table', { name: 'Samples' })).toBeInTheDocument();

    await dropped(p, ['/in/other.flac']);
    await screen.findByText('Analyze failed: decode failed');
    expect(screen.getByText('A minor')).toBeInTheDocument();
    expect(screen.queryByRole('table', { name: 'Samples' })).toBeNull();
  });

  it('refines by tags and walks the shown rows with the keys, restoring a favourite that failed', async () => {
    const p = program({
      'library/SetFavorite': () => {
        throw new Error('read-only database');
      },
    });
    await analysed(p);
    fireEvent.click(screen.getByRole('button', { name: 'Find matching samples' }));
    await screen.findByRole('table', { name: 'Samples' });

    fireEvent.keyDown(window, { key: 'ArrowDown' });
    const rowOf = (id: number) => screen.getByRole('table', { name: 'Samples' }).querySelector(`[data-id="${id}"]`)!;
    expect(rowOf(1).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(rowOf(2).getAttribute('aria-selected')).toBe('true');

    fireEvent.keyDown(window, { key: 'f' });
    expect(within(rowOf(2) as HTMLElement).getByLabelText('Unfavorite')).toBeInTheDocument();
    await screen.findByText('Favorite failed: read-only database');
    expect(within(rowOf(2) as HTMLElement).getByLabelText('Favorite')).toBeInTheDocument();

    const tags = screen.getByRole('combobox', { name: 'Tags' });
    fireEvent.mouseDown(tags);
    fireEvent.click(await screen.findByRole('option', { name: 'kick' }));
    await waitFor(() => expect(screen.getByText('1 of 2 match')).toBeInTheDocument());
    expect(screen.getByRole('table', { name: 'Samples' }).querySelectorAll('[data-id]')).toHaveLength(1);
  });
});
