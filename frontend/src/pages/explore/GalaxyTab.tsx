// The galaxy tab: the 3-D view, its settings and details panels, the player,
// and the keys that walk, play and favour the points.
import { useCallback, useMemo, useRef } from 'react';
import { useNavigate } from 'react-router';
import { useSnackbar } from 'notistack';
import Box from '@mui/material/Box';
import { libraryApi } from '../../api/facades';
import type { CategorySlice, ExplorePoint } from '../../api/records';
import { useListKeys } from '../../library/listKeys';
import { useSimilarity } from '../../library/similarity';
import { WaveformPlayer, type PlayerHandle } from '../../library/WaveformPlayer';
import { Galaxy } from './Galaxy';
import { GalaxyDetails } from './GalaxyDetails';
import { categoryCentres, categoryRgb, layoutPositions, pointColors, pointSizes, WORLD_SCALE } from './galaxyMath';
import { GalaxySettings } from './GalaxySettings';
import type { CategoryLabel } from './galaxyScene';
import { rgbText } from './keys';
import type { ExploreState } from './exploreState';

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The sample ids of a similarity reply (rows of results or of samples). */
export function similarIds(reply: unknown): number[] {
  const rows = Array.isArray(reply) ? (reply as { sample?: { id?: number }; id?: number }[]) : [];
  return rows.map((r) => Number(r.sample?.id ?? r.id)).filter((id) => Number.isFinite(id));
}

export interface GalaxyTabProps {
  all: readonly ExplorePoint[];
  points: readonly ExplorePoint[];
  categories: readonly CategorySlice[];
  state: ExploreState;
}

export function GalaxyTab({ all, points, categories, state: st }: GalaxyTabProps) {
  const { enqueueSnackbar } = useSnackbar();
  const navigate = useNavigate();
  const [similarity] = useSimilarity();
  const player = useRef<PlayerHandle>(null);
  const fetchGen = useRef(0);

  const positions = useMemo(() => layoutPositions(points, st.layout, categories, all), [points, st.layout, categories, all]);
  const colors = useMemo(() => pointColors(points, st.colorBy, st.highlighted ? new Set(st.highlighted) : null), [points, st.colorBy, st.highlighted]);
  const sizes = useMemo(() => pointSizes(points, st.sizeBy), [points, st.sizeBy]);
  const labels = useMemo<CategoryLabel[]>(() => {
    if (st.layout !== 'category') return [];
    const { centres } = categoryCentres(all, categories);
    return categories.map((c) => {
      const at = centres.get(c.name) ?? [0, 0, 0];
      return {
        text: `${c.name} · ${c.count}`,
        color: rgbText(categoryRgb(c.name, c.color)),
        position: [at[0] * WORLD_SCALE, at[1] * WORLD_SCALE, at[2] * WORLD_SCALE],
      };
    });
  }, [st.layout, all, categories]);

  const { setSelectedId, setInspected, setHighlighted } = st;
  const select = useCallback(
    (id: number) => {
      setSelectedId(id);
      const gen = ++fetchGen.current;
      libraryApi.getSample(id).then(
        (s) => gen === fetchGen.current && setInspected(s),
        () => gen === fetchGen.current && setInspected(null),
      );
    },
    [setSelectedId, setInspected],
  );

  const inspected = st.inspected;
  const toggleFavorite = useCallback(() => {
    if (!inspected) return;
    const next = !inspected.favorite;
    setInspected({ ...inspected, favorite: next });
    libraryApi.setFavorite(inspected.id, next).catch((e: unknown) => enqueueSnackbar(`Favorite failed: ${errText(e)}`, { variant: 'error' }));
  }, [inspected, setInspected, enqueueSnackbar]);

  const saveMemo = (memo: string) => {
    if (!inspected) return;
    setInspected({ ...inspected, memo });
    libraryApi.setMemo(inspected.id, memo).catch((e: unknown) => enqueueSnackbar(`Save memo failed: ${errText(e)}`, { variant: 'error' }));
  };

  const findSimilar = () => {
    if (!inspected) return;
    const id = inspected.id;
    libraryApi.similarWeighted(id, similarity).then(
      (reply) => {
        const ids = similarIds(reply);
        setHighlighted([...ids, id]);
        enqueueSnackbar(`${ids.length} similar sample(s) highlighted`, { variant: 'info' });
      },
      (e: unknown) => enqueueSnackbar(`Similar failed: ${errText(e)}`, { variant: 'error' }),
    );
  };

  const reveal = () => {
    if (inspected) libraryApi.revealInFinder(inspected.path).catch((e: unknown) => enqueueSnackbar(errText(e), { variant: 'error' }));
  };
  const copyPath = () => {
    if (!inspected) return;
    libraryApi.copyPath(inspected.path).then(
      () => enqueueSnackbar('Path copied', { variant: 'success' }),
      (e: unknown) => enqueueSnackbar(errText(e), { variant: 'error' }),
    );
  };

  const browse = () => {
    const ids = st.highlighted;
    if (!ids || ids.length === 0) return;
    navigate('/', { state: { ids } });
    enqueueSnackbar(`Opened Library with ${ids.length} selected sample(s)`, { variant: 'info' });
  };

  // Keys: Space plays or stops, arrows walk the passing points, Enter favours.
  useListKeys({
    selectedIndex: st.selectedId === null ? -1 : points.findIndex((p) => p.id === st.selectedId),
    length: points.length,
    select: (i) => select(points[i].id),
    togglePlay: () => player.current?.toggle(),
    toggleFavorite,
  });

  const playerItem = useMemo(
    () =>
      inspected
        ? {
            path: inspected.path,
            name: inspected.name,
            ext: inspected.ext,
            duration: inspected.duration,
            format: inspected.format,
            bitrate: inspected.bitrate,
            bitDepth: inspected.bitDepth,
          }
        : null,
    [inspected],
  );

  const onBox = useCallback((ids: number[] | null) => setHighlighted(ids), [setHighlighted]);
  const onSelect = useCallback((p: ExplorePoint) => select(p.id), [select]);

  return (
    <Box sx={{ flex: 1, display: 'flex', flexDirection: 'column', minHeight: 0 }}>
      <Box sx={{ flex: 1, display: 'flex', minHeight: 0 }}>
        <Galaxy
          points={points}
          positions={positions}
          colors={colors}
          sizes={sizes}
          labels={labels}
          selectedId={st.selectedId}
          onSelect={onSelect}
          onBox={onBox}
        />
        <GalaxySettings
          count={points.length}
          layout={st.layout}
          colorBy={st.colorBy}
          sizeBy={st.sizeBy}
          onLayout={st.setLayout}
          onColorBy={st.setColorBy}
          onSizeBy={st.setSizeBy}
          categories={categories}
          activeCategories={st.activeCategories}
          activeKeys={st.activeKeys}
          onToggleCategory={st.toggleCategory}
          onToggleKey={st.toggleKey}
          onClearCategories={st.clearCategories}
          onClearKeys={st.clearKeys}
          highlighted={st.highlighted}
          onBrowse={browse}
          onClearHighlight={() => setHighlighted(null)}
        />
        <GalaxyDetails
          sample={inspected}
          onToggleFavorite={toggleFavorite}
          onSimilar={findSimilar}
          onReveal={reveal}
          onCopyPath={copyPath}
          onMemo={saveMemo}
        />
      </Box>
      <WaveformPlayer ref={player} item={playerItem} autoplay />
    </Box>
  );
}
