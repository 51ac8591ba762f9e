// The items that carry the picked tags, with their statistics, loaded again
// whenever the picks, the tag mode or the library mode change. Only the
// newest load's reply is shown: a slow older reply is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSnackbar } from 'notistack';
import { libraryApi, tracksApi } from '../../api/facades';
import type { LibraryMode, Sample, Track } from '../../api/records';
import { errorText } from '../../api/transport';
import { dedupeById } from '../../frame/dedupe';
import type { SelectionStats } from './TagCharts';
import type { TagMode } from './tagRules';

export const ITEM_LIMIT = 2000;

export function useTagItems(mode: LibraryMode, picked: readonly string[], tagMode: TagMode) {
  const { enqueueSnackbar } = useSnackbar();
  const [samples, setSamples] = useState<Sample[]>([]);
  const [tracks, setTracks] = useState<Track[]>([]);
  const [stats, setStats] = useState<SelectionStats | null>(null);
  const [loading, setLoading] = useState(false);
  const [tick, setTick] = useState(0);
  const generation = useRef(0);
  const key = picked.join('\n');

  useEffect(() => {
    const gen = ++generation.current;
    const tags = key ? key.split('\n') : [];
    const clear = () => {
      setSamples([]);
      setTracks([]);
      setStats(null);
    };
    // The MIDI library lists its own files; this page loads none for it.
    if (tags.length === 0 || mode === 'midi') {
      clear();
      setLoading(false);
      return;
    }
    const request = { tags, tagMode, limit: ITEM_LIMIT };
    setLoading(true);
    const load =
      mode === 'tracks'
        ? Promise.all([tracksApi.listTracks(request), tracksApi.getTrackFilterStats(request)]).then(([rows, s]) => {
            if (gen !== generation.current) return;
            setTracks(dedupeById(rows));
            setSamples([]);
            setStats(s);
          })
        : Promise.all([libraryApi.listSamples(request), libraryApi.getFilterStats(request)]).then(([rows, s]) => {
            if (gen !== generation.current) return;
            setSamples(dedupeById(rows));
            setTracks([]);
            setStats(s);
          });
    load
      .catch((e: unknown) => {
        if (gen === generation.current) enqueueSnackbar(`Load failed: ${errorText(e)}`, { variant: 'error' });
      })
      .finally(() => {
        if (gen === generation.current) setLoading(false);
      });
  }, [mode, key, tagMode, tick, enqueueSnackbar]);

  const reload = useCallback(() => setTick((t) => t + 1), []);
  return { samples, tracks, stats, loading, reload };
}
