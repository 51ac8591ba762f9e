import { act, configure, fireEvent, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Sample } from '../api/records';
import { fakeProgram } from '../test/fakeProgram';
import { renderInFrame } from '../test/renderFrame';
import { DRAG_OUT_ENDED, pageEventName } from '../shell/runtime';
import { useNativeFileDrag } from './nativeDrag';
import { SampleTable } from './SampleTable';
import { useMultiRowSelection } from './selection';

// Whole views render slowly on a loaded build machine.
configure({ asyncUtilTimeout: 5000 });

const template = Sample.from({ folderId: 1, ext: '.wav', size: 2048 });
const rows = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ ...template, id: i + 1, path: `/s/${i + 1}.wav`, name: `s${i + 1}.wav` }));

// jsdom lays nothing out: give the scroll box a height so that the list renders rows.
function layOut(height: number) {
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(height);
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(900);
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(height);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(900);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    x: 0, y: 0, top: 0, left: 0, bottom: height, right: 900, width: 900, height, toJSON: () => ({}),
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('SampleTable', () => {
  beforeEach(() => {
    fakeProgram({ 'library/PrefetchDragOut': () => null });
    layOut(280);
  });

  it('renders only the visible rows and the overscan, and asks for more near the end', async () => {
    const onEnd = vi.fn();
    renderInFrame(<SampleTable rows={rows(5000)} selectedId={null} onSelect={() => {}} onEndReached={onEnd} />);
    const shown = await screen.findAllByRole('row');
    // 10 visible rows of 28 px, 10 beyond the edge, one header row
    expect(shown.length).toBeLessThanOrEqual(22);
    expect(shown.length).toBeGreaterThan(10);
    expect(onEnd).not.toHaveBeenCalled();
  });

  it('calls end reached when the last rendered row is within 100 of the end', async () => {
    const onEnd = vi.fn();
    renderInFrame(<SampleTable rows={rows(110)} selectedId={null} onSelect={() => {}} onEndReached={onEnd} />);
    await waitFor(() => expect(onEnd).toHaveBeenCalled());
  });

  it('marks the sort column, sends the column keys and shows the empty text', () => {
    const onSort = vi.fn();
    const { unmount } = renderInFrame(<SampleTable rows={[]} selectedId={null} sortBy="bpm" sortDir="desc" onSelect={() => {}} onSort={onSort} />);
    expect(screen.getByText('No samples. Add a folder to get started.')).toBeInTheDocument();
    expect(screen.getByText('BPM ▼')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Key'));
    fireEvent.click(screen.getByText('Tags'));
    expect(onSort.mock.calls).toEqual([['musical_key']]);
    unmount();
  });

  it('passes modifier keys to select, and a star click does not select', async () => {
    const onSelect = vi.fn();
    const onFav = vi.fn();
    renderInFrame(<SampleTable rows={rows(3)} selectedId={null} onSelect={onSelect} onToggleFavorite={onFav} />);
    const name = await screen.findByText('s2.wav');
    fireEvent.click(name, { shiftKey: true });
    expect(onSelect).toHaveBeenLastCalledWith(expect.objectContaining({ id: 2 }), { ctrl: false, meta: false, shift: true });
    fireEvent.click(screen.getAllByRole('button', { name: 'Favorite' })[0]);
    expect(onFav).toHaveBeenCalledWith(expect.objectContaining({ id: 1 }));
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it('opens the context menu with a plain selection, and "Find Similar" only with its callback', async () => {
    const onSelect = vi.fn();
    const onCopy = vi.fn();
    renderInFrame(<SampleTable rows={rows(3)} selectedId={null} onSelect={onSelect} onCopyPath={onCopy} />);
    fireEvent.contextMenu(await screen.findByText('s3.wav'));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ id: 3 }), {});
    expect(screen.queryByText('Find Similar')).toBeNull();
    fireEvent.click(screen.getByText('Copy File Path'));
    expect(onCopy).toHaveBeenCalledWith(expect.objectContaining({ id: 3 }));
  });
});

describe('native drag-out', () => {
  const press = (x = 0) => ({ button: 0, clientX: x, clientY: 0 }) as React.PointerEvent;

  it('drags the multi-selection only when the pressed row is in it', async () => {
    const p = fakeProgram({ 'library/PrefetchDragOut': () => null });
    const { result } = renderHook(() => useNativeFileDrag('samples', [1, 2, 3]));
    result.current.onPointerDown(2, press());
    result.current.onPointerUp();
    result.current.onPointerDown(7, press());
    result.current.onPointerUp();
    await waitFor(() => expect(p.calls.length).toBe(2));
    expect(p.calls.map((c) => [c.method, c.args])).toEqual([
      ['PrefetchDragOut', ['samples', [1, 2, 3]]],
      ['PrefetchDragOut', ['samples', [7]]],
    ]);
  });

  it('a press and release without moving only prefetches; other buttons do nothing', async () => {
    const p = fakeProgram({ 'library/PrefetchDragOut': () => null });
    const { result } = renderHook(() => useNativeFileDrag('samples', []));
    result.current.onPointerDown(1, { ...press(), button: 2 } as React.PointerEvent);
    result.current.onPointerDown(1, press());
    result.current.onPointerMove(press(3));
    result.current.onPointerUp();
    await new Promise((r) => setTimeout(r, 20));
    expect(p.calls.map((c) => c.method)).toEqual(['PrefetchDragOut']);
  });

  it('cancels a drag whose press ended before the prepare answered', async () => {
    let answer!: () => void;
    const p = fakeProgram({
      'library/PrefetchDragOut': () => null,
      'library/PrepareDragOut': () => new Promise<void>((r) => (answer = r)),
      'library/CancelDragOut': () => null,
    });
    const { result } = renderHook(() => useNativeFileDrag('samples', []));
    result.current.onPointerDown(1, press());
    result.current.onPointerMove(press(5));
    await waitFor(() => expect(p.calls.map((c) => c.method)).toContain('PrepareDragOut'));
    result.current.onPointerUp();
    const cancelsBefore = p.calls.filter((c) => c.method === 'CancelDragOut').length;
    await act(async () => answer());
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'CancelDragOut').length).toBe(cancelsBefore + 1));
  });

  it('a failed prepare disarms so that the next move tries again; the shell end event forgets the gesture', async () => {
    let fail = true;
    const p = fakeProgram({
      'library/PrefetchDragOut': () => null,
      'library/PrepareDragOut': () => {
        if (fail) throw new Error('no paths');
        return null;
      },
    });
    const { result } = renderHook(() => useNativeFileDrag('samples', []));
    result.current.onPointerDown(1, press());
    result.current.onPointerMove(press(6));
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'PrepareDragOut').length).toBe(1));
    await new Promise((r) => setTimeout(r, 10));
    fail = false;
    result.current.onPointerMove(press(8));
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'PrepareDragOut').length).toBe(2));
    window.dispatchEvent(new CustomEvent(pageEventName(DRAG_OUT_ENDED)));
    result.current.onPointerMove(press(20));
    result.current.onPointerUp();
    await new Promise((r) => setTimeout(r, 10));
    expect(p.calls.filter((c) => c.method === 'PrepareDragOut').length).toBe(2);
    expect(p.calls.some((c) => c.method === 'CancelDragOut')).toBe(false);
  });
});

describe('useMultiRowSelection', () => {
  const list = [{ id: 1 }, { id: 2 }, { id: 3 }];

  it('ctrl-clicking the second of two leaves one selected row and no multi-selection', () => {
    const { result } = renderHook(() => useMultiRowSelection(list));
    act(() => void result.current.select(list[0], {}));
    act(() => void result.current.select(list[1], { ctrl: true }));
    expect(result.current.multiIds).toEqual([1, 2]);
    act(() => void result.current.select(list[1], { ctrl: true }));
    expect([result.current.selectedId, result.current.multiIds, result.current.selectedIds]).toEqual([1, [], [1]]);
  });

  it('shift keeps the selected row, index selection clamps, and vanished rows clear everything', () => {
    const { result, rerender } = renderHook(({ rows }) => useMultiRowSelection(rows), { initialProps: { rows: list } });
    act(() => void result.current.select(list[2], {}));
    let modified = false;
    act(() => void (modified = result.current.select(list[0], { shift: true })));
    expect([modified, result.current.selectedId, result.current.multiIds]).toEqual([true, 3, [1, 2, 3]]);
    act(() => result.current.selectByIndex(99));
    expect([result.current.selectedId, result.current.multiIds]).toEqual([3, []]);
    rerender({ rows: [{ id: 1 }] });
    expect(result.current.selectedId).toBeNull();
  });
});
