import { act, render, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import {
  useAnalysisProgress,
  useAppEvent,
  useFilesDropped,
  useLibraryEvents,
  useScanProgress,
  useTrackEvents,
} from './hooks';

afterEach(() => vi.unstubAllGlobals());

describe('event hooks', () => {
  it('hand on the first element of a one-element list', () => {
    const p = fakeProgram();
    const seen = vi.fn();
    renderHook(() => useAppEvent('library:scan-progress', seen));
    act(() => p.emit('library:scan-progress', [{ phase: 'walking', found: 3 }]));
    act(() => p.emit('library:scan-progress', { phase: 'hashing' }));
    expect(seen.mock.calls).toEqual([[{ phase: 'walking', found: 3 }], [{ phase: 'hashing' }]]);
  });

  it('call the newest callback after a redraw without subscribing again', () => {
    const p = fakeProgram();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ cb }) => useFilesDropped(cb), { initialProps: { cb: first } });
    rerender({ cb: second });
    act(() => p.emit('files-dropped', { files: ['/a.wav'], folderIds: null, mode: 'samples', error: '' }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    expect(second.mock.calls[0][0]).toEqual({ files: ['/a.wav'], folderIds: null, mode: 'samples', error: '' });
  });

  it('stop receiving as soon as the component goes away', () => {
    const p = fakeProgram();
    const seen = vi.fn();
    const { unmount } = renderHook(() => useLibraryEvents({ onScanComplete: seen }));
    act(() => p.emit('library:scan-complete', null));
    unmount();
    act(() => p.emit('library:scan-complete', null));
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it('route library events to their handlers', () => {
    const p = fakeProgram();
    const h = { onProgress: vi.fn(), onTagComplete: vi.fn(), onEmbeddingComplete: vi.fn() };
    renderHook(() => useLibraryEvents(h));
    act(() => {
      p.emit('library:analysis-progress', { phase: 'running' });
      p.emit('library:embedding-progress', { phase: 'running' });
      p.emit('library:tag-complete', null);
    });
    expect(h.onProgress).toHaveBeenCalledTimes(2);
    expect(h.onProgress.mock.calls[0]).toEqual([]);
    expect(h.onTagComplete).toHaveBeenCalledTimes(1);
    expect(h.onEmbeddingComplete).not.toHaveBeenCalled();
  });

  it('useAppEvent skips empty payloads and listens only while enabled', () => {
    const p = fakeProgram();
    const seen = vi.fn();
    const { rerender } = renderHook(({ on }) => useAppEvent('x', seen, on), { initialProps: { on: true } });
    act(() => {
      p.emit('x', null);
      p.emit('x', '');
      p.emit('x', []);
      p.emit('x', 0);
    });
    rerender({ on: false });
    act(() => p.emit('x', 'late'));
    expect(seen.mock.calls).toEqual([[0]]);
  });

  it('useTrackEvents hands progress payloads on and leaves tag progress out', () => {
    const p = fakeProgram();
    const h = { onScanProgress: vi.fn(), onTagComplete: vi.fn() };
    renderHook(() => useTrackEvents(h));
    act(() => {
      p.emit('track:scan-progress', [{ phase: 'walking' }]);
      p.emit('track:tag-progress', { phase: 'running' });
      p.emit('track:tag-complete', null);
    });
    expect(h.onScanProgress).toHaveBeenCalledWith({ phase: 'walking' });
    expect(h.onTagComplete).toHaveBeenCalledWith();
  });
});

describe('progress hooks', () => {
  it.each([
    ['walking', true],
    ['hashing', true],
    ['writing', false],
    ['done', false],
  ])('useScanProgress with phase %s sets scanning %s', (phase, want) => {
    const p = fakeProgram();
    const { result } = renderHook(() => useScanProgress());
    act(() => p.emit('library:scan-progress', { phase, processed: 2 }));
    expect(result.current.scanning).toBe(want);
    expect(result.current.progress).toEqual({ phase, processed: 2 });
  });

  it('clears the flag and calls onComplete on completion', () => {
    const p = fakeProgram();
    const done = vi.fn();
    const progress = vi.fn();
    function Probe() {
      const { analyzing } = useAnalysisProgress(done, progress);
      return <span>{analyzing ? 'busy' : 'idle'}</span>;
    }
    const view = render(<Probe />);
    act(() => p.emit('library:analysis-progress', [{ phase: 'running', total: 4 }]));
    expect(view.container.textContent).toBe('busy');
    expect(progress).toHaveBeenCalledWith({ phase: 'running', total: 4 });
    act(() => p.emit('library:analysis-complete', null));
    expect(view.container.textContent).toBe('idle');
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('hands out a setter for the flag', () => {
    fakeProgram();
    const { result } = renderHook(() => useScanProgress());
    act(() => result.current.setScanning(true));
    expect(result.current.scanning).toBe(true);
  });
});
