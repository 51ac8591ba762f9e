// The picked tags' samples: sorted in the page, previewed in the player, with
// favourites as the only row action.
import { useCallback, useMemo, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import { libraryApi } from '../../api/facades';
import type { Sample } from '../../api/records';
import { useFavoriteOverrides, withFavorite } from '../../library/favorites';
import { useListKeys } from '../../library/listKeys';
import { SampleTable } from '../../library/SampleTable';
import { nextSort, sortRows, type SortState } from '../../library/sortRows';
import { WaveformPlayer, type PlayerHandle } from '../../library/WaveformPlayer';

const setFavorite = (id: number, fav: boolean) => libraryApi.setFavorite(id, fav);

export function SamplesPane({ rows, onFail, onEdited }: { rows: Sample[]; onFail: (e: unknown) => void; onEdited: () => void }) {
  const [sort, setSort] = useState<SortState>({ by: 'name', dir: 'asc' });
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [autoplay, setAutoplay] = useState(false);
  const player = useRef<PlayerHandle>(null);
  const { overrides, toggle } = useFavoriteOverrides(setFavorite, onFail);

  const shown = useMemo(() => sortRows(rows.map((r) => withFavorite(r, overrides)), sort.by, sort.dir), [rows, overrides, sort]);
  const index = shown.findIndex((r) => r.id === selectedId);
  const selected = index >= 0 ? shown[index] : null;

  useListKeys({
    selectedIndex: index,
    length: shown.length,
    select: (i) => {
      setAutoplay(true);
      setSelectedId(shown[i].id);
    },
    togglePlay: () => player.current?.toggle(),
    toggleFavorite: () => selected && toggle(selected),
  });

  const onSelect = useCallback((r: Sample) => {
    setAutoplay(false);
    setSelectedId(r.id);
  }, []);
  const onSort = useCallback((by: string) => setSort((s) => nextSort(s, by)), []);

  return (
    <>
      <Box sx={{ flex: 1, minHeight: 0 }}>
        <SampleTable rows={shown} selectedId={selectedId} sortBy={sort.by} sortDir={sort.dir} onSelect={onSelect} onSort={onSort} onToggleFavorite={toggle} />
      </Box>
      <WaveformPlayer ref={player} item={selected} autoplay={autoplay} onEdited={onEdited} />
    </>
  );
}
