// Event hooks: a component subscribes when it first appears and unsubscribes
// when it goes away; a redraw neither subscribes again nor calls an outdated
// callback, because every hook reads the newest callbacks through a ref.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { DiscoverDropPayload, FilesDroppedPayload } from './records';
import { onEvent } from './transport';

/** The payload the hooks hand on: the event's data, or its first element when the data is a list. */
export function payloadOf(data: unknown): unknown {
  return Array.isArray(data) ? data[0] : data;
}

function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/** Subscribes to a fixed set of events for the component's life; `handle` gets the name and the payload. */
function useEvents(names: readonly string[], handle: (name: string, payload: unknown) => void, enabled = true): void {
  const latest = useLatest(handle);
  const key = names.join('\n');
  useEffect(() => {
    if (!enabled) return undefined;
    const offs = key.split('\n').map((name) => onEvent(name, (data) => latest.current(name, payloadOf(data))));
    return () => offs.forEach((off) => off());
  }, [key, enabled, latest]);
}

export function useFilesDropped(callback: (p: FilesDroppedPayload) => void): void {
  useEvents(['files-dropped'], (_n, p) => callback(FilesDroppedPayload.from(p)));
}

export function useDiscoverFileDropped(callback: (p: DiscoverDropPayload) => void): void {
  useEvents(['discover-file-dropped'], (_n, p) => callback(DiscoverDropPayload.from(p)));
}

export interface LibraryEventHandlers {
  onProgress?: () => void;
  onScanComplete?: () => void;
  onAnalysisComplete?: () => void;
  onTagComplete?: () => void;
  onEmbeddingComplete?: () => void;
}

const libraryProgress = ['library:scan-progress', 'library:analysis-progress', 'library:tag-progress', 'library:embedding-progress'];
const libraryComplete: Record<string, keyof LibraryEventHandlers> = {
  'library:scan-complete': 'onScanComplete',
  'library:analysis-complete': 'onAnalysisComplete',
  'library:tag-complete': 'onTagComplete',
  'library:embedding-complete': 'onEmbeddingComplete',
};

export function useLibraryEvents(handlers: LibraryEventHandlers): void {
  useEvents([...libraryProgress, ...Object.keys(libraryComplete)], (name) => {
    if (libraryProgress.includes(name)) handlers.onProgress?.();
    else handlers[libraryComplete[name]]?.();
  });
}

/** A progress payload of the library services; only the phase matters to the hooks. */
export interface PhasePayload {
  phase?: string;
  [field: string]: unknown;
}

function useProgress(
  progressEvent: string,
  completeEvent: string,
  activePhases: readonly string[],
  onComplete?: () => void,
  onProgress?: (p: PhasePayload) => void,
) {
  const [progress, setProgress] = useState<PhasePayload | null>(null);
  const [active, setActive] = useState(false);
  useEvents([progressEvent, completeEvent], (name, payload) => {
    if (name === progressEvent) {
      const p = (payload ?? {}) as PhasePayload;
      setProgress(p);
      setActive(activePhases.includes(String(p.phase ?? '')));
      onProgress?.(p);
    } else {
      setActive(false);
      onComplete?.();
    }
  });
  return { progress, active, setActive };
}

export function useScanProgress(onComplete?: () => void, onProgress?: (p: PhasePayload) => void) {
  const r = useProgress('library:scan-progress', 'library:scan-complete', ['walking', 'hashing'], onComplete, onProgress);
  return { progress: r.progress, scanning: r.active, setScanning: r.setActive };
}

export function useAnalysisProgress(onComplete?: () => void, onProgress?: (p: PhasePayload) => void) {
  const r = useProgress('library:analysis-progress', 'library:analysis-complete', ['running'], onComplete, onProgress);
  return { progress: r.progress, analyzing: r.active, setAnalyzing: r.setActive };
}

export function useTagProgress(onComplete?: () => void, onProgress?: (p: PhasePayload) => void) {
  const r = useProgress('library:tag-progress', 'library:tag-complete', ['running'], onComplete, onProgress);
  return { progress: r.progress, tagging: r.active, setTagging: r.setActive };
}

export function useEmbeddingProgress(onComplete?: () => void) {
  const r = useProgress('library:embedding-progress', 'library:embedding-complete', ['running'], onComplete);
  return { progress: r.progress, recomputing: r.active, setRecomputing: r.setActive };
}

export interface TrackEventHandlers {
  onScanProgress?: (p: unknown) => void;
  onAnalysisProgress?: (p: unknown) => void;
  onEmbeddingProgress?: (p: unknown) => void;
  onScanComplete?: () => void;
  onAnalysisComplete?: () => void;
  onEmbeddingComplete?: () => void;
  onTagComplete?: () => void;
}

const trackEvents: Record<string, keyof TrackEventHandlers> = {
  'track:scan-progress': 'onScanProgress',
  'track:analysis-progress': 'onAnalysisProgress',
  'track:embedding-progress': 'onEmbeddingProgress',
  'track:scan-complete': 'onScanComplete',
  'track:analysis-complete': 'onAnalysisComplete',
  'track:embedding-complete': 'onEmbeddingComplete',
  'track:tag-complete': 'onTagComplete',
};

export function useTrackEvents(handlers: TrackEventHandlers): void {
  useEvents(Object.keys(trackEvents), (name, payload) => {
    const fn = handlers[trackEvents[name]] as ((p?: unknown) => void) | undefined;
    if (name.endsWith('-progress')) fn?.(payload);
    else fn?.();
  });
}

/** Calls the callback with each non-empty payload of one event while enabled. */
export function useAppEvent(name: string, callback: (payload: unknown) => void, enabled = true): void {
  useEvents(
    [name],
    (_n, payload) => {
      if (payload !== undefined && payload !== null && payload !== '') callback(payload);
    },
    enabled,
  );
}
