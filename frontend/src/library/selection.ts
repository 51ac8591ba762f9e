// The rules by which a click selects one or several rows.
import { useCallback, useEffect, useMemo, useState } from 'react';

export interface Modifiers {
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
}

export interface ClickOutcome {
  /** The new multi-selection. */
  multi: number[];
  /** The row that becomes the selected one. */
  selected: number;
  /** Autoplay after the click: off after a modified click, on after a plain one. */
  autoplay: boolean;
  /** A plain click on the row that already was the selected one: playback restarts. */
  restart: boolean;
}

/** The samples view's rule for a click on a row (ids in display order). */
export function sampleRowClick(
  ids: readonly number[],
  selected: number | null,
  multi: readonly number[],
  clicked: number,
  mods: Modifiers,
): ClickOutcome {
  if (mods.ctrl || mods.meta) {
    const base = multi.length > 0 ? [...multi] : selected !== null ? [selected] : [];
    const next = base.includes(clicked) ? base.filter((id) => id !== clicked) : [...base, clicked];
    return { multi: next, selected: clicked, autoplay: false, restart: false };
  }
  if (mods.shift) {
    let next = [...multi];
    if (selected !== null) {
      const a = ids.indexOf(selected);
      const b = ids.indexOf(clicked);
      if (a >= 0 && b >= 0) next = ids.slice(Math.min(a, b), Math.max(a, b) + 1);
    }
    return { multi: next, selected: clicked, autoplay: false, restart: false };
  }
  return { multi: [], selected: clicked, autoplay: true, restart: selected === clicked };
}

export interface MultiSelection<R> {
  selectedId: number | null;
  selectedRow: R | null;
  selectedIds: number[];
  multiIds: number[];
  setSelectedRow: (row: R | null) => void;
  select: (row: R, mods: Modifiers) => boolean;
  selectByIndex: (index: number) => void;
}

/** Row selection of the lists that keep the selected row stable on Shift (the MIDI lists). */
export function useMultiRowSelection<R extends { id: number }>(rows: readonly R[]): MultiSelection<R> {
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [multiIds, setMultiIds] = useState<number[]>([]);

  useEffect(() => {
    const present = new Set(rows.map((r) => r.id));
    const gone = (selectedId !== null && !present.has(selectedId)) || multiIds.some((id) => !present.has(id));
    if (gone) {
      setSelectedId(null);
      setMultiIds([]);
    }
  }, [rows, selectedId, multiIds]);

  const selectedRow = useMemo(() => rows.find((r) => r.id === selectedId) ?? null, [rows, selectedId]);

  const select = useCallback(
    (row: R, mods: Modifiers) => {
      if (mods.ctrl || mods.meta) {
        const base = multiIds.length > 0 ? multiIds : selectedId !== null ? [selectedId] : [];
        const next = base.includes(row.id) ? base.filter((id) => id !== row.id) : [...base, row.id];
        if (next.length <= 1) {
          setMultiIds([]);
          setSelectedId(next[0] ?? null);
        } else {
          setMultiIds(next);
          if (selectedId === null || !next.includes(selectedId)) setSelectedId(next[0]);
        }
        return true;
      }
      if (mods.shift && selectedId !== null) {
        const ids = rows.map((r) => r.id);
        const a = ids.indexOf(selectedId);
        const b = ids.indexOf(row.id);
        if (a >= 0 && b >= 0) setMultiIds(ids.slice(Math.min(a, b), Math.max(a, b) + 1));
        return true;
      }
      setMultiIds([]);
      setSelectedId(row.id);
      return false;
    },
    [rows, multiIds, selectedId],
  );

  const selectByIndex = useCallback(
    (index: number) => {
      if (rows.length === 0) return;
      const i = Math.max(0, Math.min(rows.length - 1, index));
      setMultiIds([]);
      setSelectedId(rows[i].id);
    },
    [rows],
  );

  const selectedIds = multiIds.length > 0 ? multiIds : selectedId !== null ? [selectedId] : [];
  return {
    selectedId,
    selectedRow,
    selectedIds,
    multiIds,
    setSelectedRow: (row) => {
      setSelectedId(row ? row.id : null);
    },
    select,
    selectByIndex,
  };
}
