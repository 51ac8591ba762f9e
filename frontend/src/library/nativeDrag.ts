// Dragging the selected files out of the window into other programs. A press
// asks the program to prepare ahead; a move past 4 px arms the native drag;
// the gesture counter cancels a drag whose press ended before it was armed.
import { useCallback, useEffect, useMemo, useRef, type PointerEvent } from 'react';
import { libraryApi } from '../api/facades';
import { DRAG_OUT_ENDED, pageEventName } from '../shell/runtime';

export type DragKind = 'samples' | 'tracks' | 'midi';

const THRESHOLD = 4;

interface Gesture {
  ids: number[];
  x: number;
  y: number;
  n: number;
}

export interface RowDragHandlers {
  onPointerDown: (id: number, e: PointerEvent) => void;
  onPointerMove: (e: PointerEvent) => void;
  onPointerUp: () => void;
  onPointerLeave: () => void;
}

export function useNativeFileDrag(kind: DragKind, selectedIds: readonly number[]): RowDragHandlers {
  const selection = useRef<readonly number[]>(selectedIds);
  selection.current = selectedIds;
  const counter = useRef(0);
  const gesture = useRef<Gesture | null>(null);
  const armed = useRef(false);

  useEffect(() => {
    const ended = () => {
      gesture.current = null;
      armed.current = false;
      counter.current++;
    };
    const name = pageEventName(DRAG_OUT_ENDED);
    window.addEventListener(name, ended);
    return () => window.removeEventListener(name, ended);
  }, []);

  const onPointerDown = useCallback(
    (id: number, e: PointerEvent) => {
      if (e.button !== 0) return;
      const n = ++counter.current;
      const sel = selection.current;
      const ids = sel.length > 1 && sel.includes(id) ? [...sel] : [id];
      gesture.current = { ids, x: e.clientX, y: e.clientY, n };
      libraryApi.prefetchDragOut(kind, ids).catch(() => {});
    },
    [kind],
  );

  const onPointerMove = useCallback(
    (e: PointerEvent) => {
      const g = gesture.current;
      if (!g || armed.current) return;
      if (Math.abs(e.clientX - g.x) <= THRESHOLD && Math.abs(e.clientY - g.y) <= THRESHOLD) return;
      armed.current = true;
      libraryApi.prepareDragOut(kind, g.ids).then(
        () => {
          if (counter.current !== g.n) libraryApi.cancelDragOut().catch(() => {});
        },
        () => {
          if (counter.current === g.n) armed.current = false;
        },
      );
    },
    [kind],
  );

  const release = useCallback(() => {
    gesture.current = null;
    counter.current++;
    if (armed.current) {
      armed.current = false;
      libraryApi.cancelDragOut().catch(() => {});
    }
  }, []);

  return useMemo(
    () => ({ onPointerDown, onPointerMove, onPointerUp: release, onPointerLeave: release }),
    [onPointerDown, onPointerMove, release],
  );
}
