// The Discover page's state and actions: the match options, the analysed
// file, the search results and what narrows and orders them.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useSnackbar } from 'notistack';
import { libraryApi, matchDefaults, tracksApi } from '../../api/facades';
import type { MatchOpts, Sample, Track, TrackAnalysis } from '../../api/records';
import { errorText } from '../../api/transport';
import { useFavoriteOverrides, withFavorite } from '../../library/favorites';
import { sortRows, nextSort, type SortState } from '../../library/sortRows';
import { foundNotice, passesRefine, refineOptions, uniqueItems, type RefineMode, type Target } from './rules';

export function useDiscover() {
  const { enqueueSnackbar } = useSnackbar();
  const [opts, setOpts] = useState<MatchOpts>(() => ({ ...matchDefaults }));
  const [analysis, setAnalysis] = useState<TrackAnalysis | null>(null);
  const [busy, setBusy] = useState(false);
  const [samples, setSamples] = useState<Sample[]>([]);
  const [tracks, setTracks] = useState<Track[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [autoplay, setAutoplay] = useState(false);
  const [sort, setSort] = useState<SortState | null>(null);
  const [refineTags, setRefineTags] = useState<string[]>([]);
  const [refineMode, setRefineMode] = useState<RefineMode>('all');
  // Only the newest request's reply is applied: a slow older analysis never replaces a newer one.
  const generation = useRef(0);

  const target: Target = opts.target === 'tracks' ? 'tracks' : 'samples';
  const fail = useCallback((what: string) => (e: unknown) => enqueueSnackbar(`${what}: ${errorText(e)}`, { variant: 'error' }), [enqueueSnackbar]);

  const setFavorite = useCallback(
    (id: number, fav: boolean) => (target === 'tracks' ? tracksApi.setTrackFavorite(id, fav) : libraryApi.setFavorite(id, fav)),
    [target],
  );
  const favoriteFailed = useMemo(() => fail('Favorite failed'), [fail]);
  const { overrides, toggle: toggleFavorite, clear: clearOverrides } = useFavoriteOverrides(setFavorite, favoriteFailed);

  const clearView = useCallback(() => {
    setSelectedId(null);
    setRefineTags([]);
    clearOverrides();
    setSort(null);
  }, [clearOverrides]);

  const analyse = useCallback(
    async (path: string) => {
      const gen = ++generation.current;
      setBusy(true);
      setSamples([]);
      setTracks([]);
      clearView();
      try {
        const reply = await libraryApi.matchTrack(path, { ...opts, useKeyFilter: false, useBpmFilter: false, useCategoryFilter: false });
        if (gen === generation.current) setAnalysis(reply.analysis);
      } catch (e) {
        if (gen === generation.current) fail('Analyze failed')(e);
      } finally {
        if (gen === generation.current) setBusy(false);
      }
    },
    [opts, clearView, fail],
  );

  const pick = useCallback(async () => {
    try {
      const path: unknown = await libraryApi.pickFile();
      if (typeof path === 'string' && path !== '') await analyse(path);
    } catch (e) {
      fail('Pick failed')(e);
    }
  }, [analyse, fail]);

  const findMatching = useCallback(async () => {
    if (!analysis) return;
    const gen = ++generation.current;
    const searched: Target = target;
    setBusy(true);
    clearView();
    try {
      const reply = await libraryApi.matchTrack(analysis.path, opts);
      if (gen !== generation.current) return;
      const found = searched === 'tracks' ? uniqueItems(reply.tracks, (r) => r.track) : uniqueItems(reply.samples, (r) => r.sample);
      if (searched === 'tracks') {
        setTracks(found as Track[]);
        setSamples([]);
      } else {
        setSamples(found as Sample[]);
        setTracks([]);
      }
      const n = foundNotice(searched, found.length, analysis.name);
      enqueueSnackbar(n.text, { variant: n.variant });
    } catch (e) {
      if (gen === generation.current) fail('Match failed')(e);
    } finally {
      if (gen === generation.current) setBusy(false);
    }
  }, [analysis, opts, target, clearView, enqueueSnackbar, fail]);

  const setTarget = useCallback(
    (next: Target) => {
      if (next === target) return;
      setOpts((o) => ({ ...o, target: next }));
      setSamples([]);
      setTracks([]);
      clearView();
    },
    [target, clearView],
  );

  const items: (Sample | Track)[] = target === 'tracks' ? tracks : samples;
  const options = useMemo(() => refineOptions(items), [items]);
  const shownSamples = useMemo(() => {
    const passing = samples.filter((s) => passesRefine(s.tags, refineTags, refineMode));
    const withFav = passing.map((s) => withFavorite(s, overrides));
    return sort ? sortRows(withFav, sort.by, sort.dir) : withFav;
  }, [samples, refineTags, refineMode, overrides, sort]);
  const shownTracks = useMemo(
    () =>
      tracks
        .filter((t) => passesRefine(t.tags, refineTags, refineMode))
        .map((t) => withFavorite(t, overrides)),
    [tracks, refineTags, refineMode, overrides],
  );
  const shown: (Sample | Track)[] = target === 'tracks' ? shownTracks : shownSamples;
  const selected = shown.find((r) => r.id === selectedId) ?? items.find((r) => r.id === selectedId) ?? null;

  return {
    opts,
    setOpts,
    target,
    setTarget,
    analysis,
    busy,
    analyse,
    pick,
    findMatching,
    total: items.length,
    shownSamples,
    shownTracks,
    shown,
    selected,
    selectedId,
    autoplay,
    select: (id: number) => {
      setSelectedId(id);
      setAutoplay(true);
    },
    sort,
    sortBy: (by: string) => setSort((s) => nextSort(s, by)),
    refineOptions: options,
    refineTags,
    setRefineTags,
    refineMode,
    setRefineMode,
    toggleFavorite,
    reveal: (path: string) => libraryApi.revealInFinder(path).catch(fail('Reveal failed')),
    copyPath: (path: string) =>
      libraryApi.copyPath(path).then(() => enqueueSnackbar('Path copied', { variant: 'success' }), fail('Copy failed')),
  };
}
