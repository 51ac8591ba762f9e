// The picked tags' tracks in reply order, previewed with their cue points.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import Box from '@mui/material/Box';
import { libraryApi, tracksApi } from '../../api/facades';
import type { Track, TrackCue } from '../../api/records';
import { useFavoriteOverrides, withFavorite } from '../../library/favorites';
import { useListKeys } from '../../library/listKeys';
import type { Modifiers } from '../../library/selection';
import { TrackList } from '../../library/TrackList';
import { WaveformPlayer, type PlayerHandle } from '../../library/WaveformPlayer';

const setFavorite = (id: number, fav: boolean) => tracksApi.setTrackFavorite(id, fav);

export function TracksPane({ rows, onFail, onRevealFail }: { rows: Track[]; onFail: (e: unknown) => void; onRevealFail: (e: unknown) => void }) {
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [autoplay, setAutoplay] = useState(false);
  const [cues, setCues] = useState<TrackCue[]>([]);
  const player = useRef<PlayerHandle>(null);
  const { overrides, toggle } = useFavoriteOverrides(setFavorite, onFail);

  const shown = useMemo(() => rows.map((r) => withFavorite(r, overrides)), [rows, overrides]);
  const index = shown.findIndex((r) => r.id === selectedId);
  const selected = index >= 0 ? shown[index] : null;

  // The cues of the selected track; a reply for a track no longer selected is dropped.
  useEffect(() => {
    setCues([]);
    if (selectedId === null) return undefined;
    let live = true;
    tracksApi.listCues(selectedId).then(
      (c) => live && setCues(c),
      () => live && setCues([]),
    );
    return () => {
      live = false;
    };
  }, [selectedId]);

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

  const onSelect = useCallback(
    (r: Track, mods: Modifiers) => {
      if (mods.ctrl || mods.meta || mods.shift) {
        setAutoplay(false);
      } else {
        setAutoplay(true);
        if (r.id === selectedId) player.current?.play();
      }
      setSelectedId(r.id);
    },
    [selectedId],
  );

  return (
    <>
      <Box sx={{ flex: 1, minHeight: 0 }}>
        <TrackList
          rows={shown}
          selectedId={selectedId}
          onSelect={onSelect}
          onToggleFavorite={toggle}
          onReveal={(r) => void libraryApi.revealInFinder(r.path).catch(onRevealFail)}
        />
      </Box>
      <WaveformPlayer
        ref={player}
        item={selected}
        autoplay={autoplay}
        hideEditing
        previewOffset={selected?.previewOffset ?? undefined}
        cues={cues}
      />
    </>
  );
}
