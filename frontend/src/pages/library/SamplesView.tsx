// The Library page's samples view: folders, trees, filters, the paged sample
// table, details and the preview player, all from the sample library.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { useSnackbar } from 'notistack';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import ButtonGroup from '@mui/material/ButtonGroup';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import InputAdornment from '@mui/material/InputAdornment';
import LinearProgress from '@mui/material/LinearProgress';
import Popover from '@mui/material/Popover';
import Slider from '@mui/material/Slider';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import ArrowDropDownIcon from '@mui/icons-material/ArrowDropDown';
import FilterListIcon from '@mui/icons-material/FilterList';
import InfoOutlinedIcon from '@mui/icons-material/InfoOutlined';
import SearchIcon from '@mui/icons-material/Search';
import { libraryApi } from '../../api/facades';
import { useFilesDropped } from '../../api/hooks';
import type { Folder, PathNode, Sample, SimilarOpts, TagNode } from '../../api/records';
import { queryKeys, throttled, useQuery, useRevalidatePrefix } from '../../frame/cache';
import { ConfirmDialog, type ConfirmConfig } from '../../frame/dialogs';
import { dedupeById } from '../../frame/dedupe';
import { LibraryModeToggle } from '../../frame/libraryMode';
import { StatusBar } from '../../frame/StatusBar';
import { useListKeys } from '../../library/listKeys';
import { readFolderSort, readOpen, storageKeys, writeFolderSort, writeOpen, type FolderSort } from '../../frame/storage';
import { baseName } from '../../library/format';
import { SampleTable } from '../../library/SampleTable';
import { ScanProgressProvider, useRunState } from '../../library/ScanProgress';
import { sampleRowClick, type Modifiers } from '../../library/selection';
import { defaultSimilarity, useSimilarity } from '../../library/similarity';
import { WaveformPlayer, type PlayerHandle } from '../../library/WaveformPlayer';
import { DetailsPanel, FilterPanel, type Facets } from './Panels';
import { FolderSidebar, PathTreePanel, TagTreePanel } from './Sidebar';
import {
  applyNavState,
  defaultFilter,
  filterActive,
  filterChips,
  listRequest,
  moreAvailable,
  orderByRank,
  toggleIn,
  toggleTag,
  type LibraryNavState,
  type ListState,
  type PageFilter,
} from './samplesFilter';
import { TonalityPicker } from './TonalityPicker';

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const REFRESH_INTERVAL_MS = 4000;
const SEARCH_DEBOUNCE_MS = 250;

interface SimilarResult {
  ids: number[];
  rank: Map<number, number>;
  label: string;
}

export default function SamplesView() {
  const [reloadTick, setReloadTick] = useState(0);
  const { enqueueSnackbar } = useSnackbar();
  const reload = useCallback(() => setReloadTick((t) => t + 1), []);
  const revalidate = useRevalidatePrefix();
  const refresh = useCallback(() => {
    void revalidate('samples/');
  }, [revalidate]);
  const progressRefresh = useMemo(() => throttled(refresh, REFRESH_INTERVAL_MS), [refresh]);
  return (
    <ScanProgressProvider
      onProgress={progressRefresh}
      onScanComplete={() => {
        refresh();
        reload();
        enqueueSnackbar('Scan complete — analyzing audio…', { variant: 'success' });
      }}
      onAnalysisComplete={() => {
        reload();
        refresh();
        enqueueSnackbar('Analysis complete', { variant: 'success' });
      }}
      onTagComplete={() => {
        reload();
        refresh();
        enqueueSnackbar('Tagging complete', { variant: 'success' });
      }}
      onEmbeddingComplete={reload}
    >
      <SamplesBody reloadTick={reloadTick} reload={reload} refresh={refresh} />
    </ScanProgressProvider>
  );
}

function RunButtons() {
  const run = useRunState();
  const tagLabel = run.tagging ? `Tagging ${Number(run.tag?.processed ?? 0)}/${Number(run.tag?.total ?? 0)}` : 'Tag';
  return (
    <>
      <Tooltip title="Re-index every watched folder (picks up folders whose initial scan never completed)">
        <span>
          <Button size="small" disabled={run.scanning} onClick={() => libraryApi.rescanAll().catch(() => {})}>
            {run.scanning ? 'Scanning…' : 'Rescan'}
          </Button>
        </span>
      </Tooltip>
      <Button size="small" disabled={run.analyzing} onClick={() => libraryApi.analyzePending().catch(() => {})}>
        {run.analyzing ? 'Analyzing…' : 'Analyze'}
      </Button>
      <Button size="small" color="secondary" disabled={run.tagging} onClick={() => libraryApi.tagPending().catch(() => {})}>
        {tagLabel}
      </Button>
    </>
  );
}

function ProgressBars() {
  const run = useRunState();
  const n = (v: unknown) => Number(v ?? 0);
  const bars: { key: string; value: number | null; caption: string; color?: 'secondary' }[] = [];
  if (run.scanning) {
    const p = run.scan ?? {};
    const hashing = p.phase === 'hashing' && n(p.found) > 0;
    bars.push({
      key: 'scan',
      value: hashing ? (n(p.processed) / n(p.found)) * 100 : null,
      caption:
        p.phase === 'walking'
          ? `Scanning… found ${n(p.found)}`
          : `Indexing ${n(p.processed)}/${n(p.found)} (+${n(p.added)} new)`,
    });
  }
  if (run.analyzing && run.analysis) {
    const p = run.analysis;
    bars.push({
      key: 'analysis',
      value: n(p.total) > 0 ? (n(p.processed) / n(p.total)) * 100 : null,
      color: 'secondary',
      caption: `Analyzing audio ${n(p.processed)}/${n(p.total)}${n(p.failed) > 0 ? ` (${n(p.failed)} failed)` : ''}`,
    });
  }
  if (run.recomputing && run.embedding) {
    const p = run.embedding;
    bars.push({
      key: 'embedding',
      value: n(p.total) > 0 ? (n(p.processed) / n(p.total)) * 100 : null,
      caption: `Upgrading similarity index ${n(p.processed)}/${n(p.total)}`,
    });
  }
  return (
    <>
      {bars.map((b) => (
        <Box key={b.key} sx={{ px: 1.5, py: 0.25 }}>
          <LinearProgress
            variant={b.value === null ? 'indeterminate' : 'determinate'}
            value={b.value ?? undefined}
            color={b.color ?? 'primary'}
            sx={{ height: 3 }}
          />
          <Typography variant="caption" color="text.secondary">
            {b.caption}
          </Typography>
        </Box>
      ))}
    </>
  );
}

const weightSliders: { key: keyof SimilarOpts; label: string; help: string }[] = [
  { key: 'timbreWeight', label: 'Timbre', help: 'Tone color / texture (MFCC, spectral shape)' },
  { key: 'rhythmWeight', label: 'Rhythm', help: 'Tempo, attack, dynamics' },
  { key: 'pitchWeight', label: 'Pitch', help: 'Note / harmonic content (chroma, key)' },
];

function SimilarityMenu({ disabled, onSimilar, onSimilarToFile }: { disabled: boolean; onSimilar: () => void; onSimilarToFile: () => void }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [opts, setOpts] = useSimilarity();
  return (
    <>
      <ButtonGroup size="small" variant="outlined">
        <Button disabled={disabled} onClick={onSimilar}>
          Similar
        </Button>
        <Button aria-label="Similarity options" onClick={(e) => setAnchor(e.currentTarget)}>
          <ArrowDropDownIcon fontSize="small" />
        </Button>
      </ButtonGroup>
      <Popover open={anchor !== null} anchorEl={anchor} onClose={() => setAnchor(null)} anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }} transformOrigin={{ vertical: 'top', horizontal: 'right' }}>
        <Box sx={{ width: 280, p: 1.5 }}>
          <Box sx={{ display: 'flex', alignItems: 'center' }}>
            <Typography variant="subtitle2" sx={{ flex: 1 }}>
              Match by
            </Typography>
            <Button size="small" onClick={() => setOpts(defaultSimilarity)}>
              Reset
            </Button>
          </Box>
          {weightSliders.map((w) => (
            <Box key={w.key} sx={{ mt: 1 }}>
              <Typography variant="caption">
                {w.label} {Math.round(opts[w.key] * 100)}%
              </Typography>
              <Slider
                size="small"
                min={0}
                max={1}
                step={0.05}
                value={opts[w.key]}
                aria-label={w.label}
                valueLabelDisplay="auto"
                valueLabelFormat={(v) => `${Math.round(v * 100)}%`}
                onChange={(_e, v) => setOpts({ ...opts, [w.key]: v as number })}
              />
              <Typography variant="caption" color="text.secondary" sx={{ display: 'block', mt: -0.5 }}>
                {w.help}
              </Typography>
            </Box>
          ))}
          <Divider sx={{ my: 1 }} />
          <Button
            fullWidth
            size="small"
            onClick={() => {
              setAnchor(null);
              onSimilarToFile();
            }}
          >
            Similar to file…
          </Button>
        </Box>
      </Popover>
    </>
  );
}

interface BodyProps {
  reloadTick: number;
  reload: () => void;
  refresh: () => void;
}

function SamplesBody({ reloadTick, reload, refresh }: BodyProps) {
  const { enqueueSnackbar } = useSnackbar();
  const notify = useCallback(
    (msg: string, variant: 'success' | 'info' | 'error') => enqueueSnackbar(msg, { variant }),
    [enqueueSnackbar],
  );
  const fail = useCallback((what: string) => (e: unknown) => notify(`${what}: ${errText(e)}`, 'error'), [notify]);

  const [folderId, setFolderId] = useState(0);
  const [search, setSearch] = useState('');
  const [debounced, setDebounced] = useState('');
  const [sortBy, setSortBy] = useState('name');
  const [sortDir, setSortDir] = useState<'asc' | 'desc'>('asc');
  const [filter, setFilter] = useState<PageFilter>(defaultFilter);
  const [rows, setRows] = useState<Sample[]>([]);
  const [selected, setSelected] = useState<Sample | null>(null);
  const [multiIds, setMultiIds] = useState<number[]>([]);
  const [autoplay, setAutoplay] = useState(false);
  const [navIds, setNavIds] = useState<number[] | null>(null);
  const [similar, setSimilar] = useState<SimilarResult | null>(null);
  const [filtersOpen, setFiltersOpen] = useState(() => readOpen(storageKeys.filtersOpen));
  const [detailsOpen, setDetailsOpen] = useState(() => readOpen(storageKeys.detailsOpen));
  const [folderSort, setFolderSort] = useState<FolderSort>(() => readFolderSort(storageKeys.sampleFolderSort));
  const [overrides, setOverrides] = useState<Record<number, string>>({});
  const [multiTags, setMultiTags] = useState(false);
  const [confirm, setConfirm] = useState<ConfirmConfig | null>(null);
  const [similarOpts] = useSimilarity();
  const player = useRef<PlayerHandle>(null);

  const folders = useQuery<Folder[]>(queryKeys.sampleFolders());
  const facets = useQuery<Facets>(queryKeys.sampleFacets());
  const count = useQuery<number>(queryKeys.sampleCount());
  const tagNames = useQuery<string[]>(queryKeys.sampleTags());
  const tagTree = useQuery<TagNode[]>(queryKeys.sampleTagTreeFiltered(folderId));
  const pathTree = useQuery<PathNode[]>(queryKeys.samplePathTree(folderId));
  const segments = useQuery<string[]>(queryKeys.samplePathSegments());
  const folderList = useMemo(() => folders.data ?? [], [folders.data]);

  useEffect(() => {
    const t = setTimeout(() => setDebounced(search), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [search]);

  // Navigation state from the Explore and Tags pages.
  const location = useLocation();
  useEffect(() => {
    const nav = location.state as LibraryNavState | null;
    if (!nav) return;
    setFilter((f) => applyNavState(f, nav).filter);
    const { ids } = applyNavState(defaultFilter, nav);
    if (ids) setNavIds(ids);
  }, [location.state]);

  // Loading and paging.
  const generation = useRef(0);
  const received = useRef(0);
  const more = useRef(false);
  const appending = useRef(false);
  const listState: ListState = useMemo(
    () => ({ folderId, search: debounced, sortBy, sortDir, filter, ids: similar ? similar.ids : navIds }),
    [folderId, debounced, sortBy, sortDir, filter, similar, navIds],
  );
  const stateRef = useRef(listState);
  stateRef.current = listState;
  const similarRef = useRef(similar);
  similarRef.current = similar;

  const shape = useCallback((reply: Sample[]) => {
    const sim = similarRef.current;
    return sim ? orderByRank(reply, sim.rank) : reply;
  }, []);

  useEffect(() => {
    const gen = ++generation.current;
    more.current = false;
    received.current = 0;
    libraryApi.listSamples(listRequest(listState, 0)).then(
      (reply) => {
        if (gen !== generation.current) return;
        const got = reply ?? [];
        received.current = got.length;
        more.current = moreAvailable(listState, got.length);
        setRows(dedupeById(shape(got)));
      },
      (e) => {
        if (gen === generation.current) fail('Load failed')(e);
      },
    );
  }, [listState, reloadTick, shape, fail]);

  const onEndReached = useCallback(() => {
    if (appending.current || !more.current) return;
    appending.current = true;
    const gen = generation.current;
    const s = stateRef.current;
    libraryApi
      .listSamples(listRequest(s, received.current))
      .then(
        (reply) => {
          if (gen !== generation.current) return;
          const got = reply ?? [];
          received.current += got.length;
          more.current = moreAvailable(s, got.length);
          setRows((r) => dedupeById([...r, ...shape(got)]));
        },
        (e) => {
          if (gen === generation.current) fail('Load failed')(e);
        },
      )
      .finally(() => {
        appending.current = false;
      });
  }, [shape, fail]);

  // Keep the selection's record in step with the rows it came from.
  useEffect(() => {
    if (!selected) return;
    const row = rows.find((r) => r.id === selected.id);
    if (row && row !== selected) setSelected(row);
  }, [rows, selected]);

  const selectFolder = useCallback((id: number) => {
    setFolderId(id);
    setFilter((f) => ({ ...f, tags: [], pathSegments: [] }));
  }, []);

  const onSort = useCallback(
    (key: string) => {
      if (key === sortBy) setSortDir((d) => (d === 'asc' ? 'desc' : 'asc'));
      else {
        setSortBy(key);
        setSortDir('asc');
      }
    },
    [sortBy],
  );

  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const multiRef = useRef(multiIds);
  multiRef.current = multiIds;

  const onSelect = useCallback((row: Sample, mods: Modifiers) => {
    const out = sampleRowClick(
      rowsRef.current.map((r) => r.id),
      selectedRef.current?.id ?? null,
      multiRef.current,
      row.id,
      mods,
    );
    setMultiIds(out.multi);
    setAutoplay(out.autoplay);
    if (out.restart) player.current?.play();
    setSelected(row);
  }, []);

  const toggleFavorite = useCallback(
    (s: Sample) => {
      const next = !s.favorite;
      const apply = (fav: boolean) => {
        setRows((r) => r.map((x) => (x.id === s.id ? { ...x, favorite: fav } : x)));
        setSelected((x) => (x && x.id === s.id ? { ...x, favorite: fav } : x));
      };
      apply(next);
      libraryApi.setFavorite(s.id, next).catch((e: unknown) => {
        apply(!next);
        fail('Favorite failed')(e);
      });
    },
    [fail],
  );

  const saveMemo = useCallback(
    (s: Sample, memo: string) => {
      setRows((r) => r.map((x) => (x.id === s.id ? { ...x, memo } : x)));
      setSelected((x) => (x && x.id === s.id ? { ...x, memo } : x));
      libraryApi.setMemo(s.id, memo).catch(fail('Save memo failed'));
    },
    [fail],
  );

  const showSimilar = useCallback(
    (reply: unknown, label: string) => {
      const list = Array.isArray(reply) ? (reply as { sample?: { id?: number }; id?: number }[]) : [];
      const ids = list.map((r) => Number(r.sample?.id ?? r.id)).filter((id) => Number.isFinite(id));
      if (ids.length === 0) {
        notify('No similar samples found', 'info');
        return;
      }
      setSimilar({ ids, rank: new Map(ids.map((id, i) => [id, i])), label });
      setNavIds(null);
      notify(`${ids.length} similar sample(s) — ${label}`, 'info');
    },
    [notify],
  );

  const similarTo = useCallback(
    (row: Sample) => {
      libraryApi.similarWeighted(row.id, similarOpts).then((r) => showSimilar(r, `like ${row.name}`), fail('Similar failed'));
    },
    [similarOpts, showSimilar, fail],
  );

  const similarToSelection = () => {
    if (!selected) return;
    const row = rows.find((r) => r.id === selected.id);
    libraryApi
      .similarWeighted(selected.id, similarOpts)
      .then((r) => showSimilar(r, `like ${row ? row.name : 'selection'}`), fail('Similar failed'));
  };

  const similarToFile = async () => {
    try {
      const path = (await libraryApi.pickFile()) as string | null;
      if (!path) return;
      notify('Analyzing file…', 'info');
      const reply = await libraryApi.similarToFile(path, similarOpts);
      showSimilar(reply, `like ${baseName(path)}`);
    } catch (e) {
      fail('Similar to file failed')(e);
    }
  };

  const addFolder = async () => {
    try {
      const picked = ((await libraryApi.pickFolders()) as string[] | null) ?? [];
      if (picked.length === 0) return;
      await libraryApi.importPaths(picked);
      notify(picked.length === 1 ? `Scanning ${picked[0]}` : `Scanning ${picked.length} folders`, 'info');
      refresh();
    } catch (e) {
      fail('Add folder failed')(e);
    }
  };

  const setColor = useCallback(
    (f: Folder, color: string) => {
      setOverrides((o) => ({ ...o, [f.id]: color }));
      libraryApi.setFolderColor(f.id, color).then(() => folders.mutate(), fail('Set color failed'));
    },
    [folders, fail],
  );

  const rescanFolder = useCallback(
    (f: Folder) => {
      libraryApi.rescanFolder(f.id).then(() => notify('Rescanning folder…', 'info'), fail('Rescan failed'));
    },
    [notify, fail],
  );

  const removeFolder = useCallback(
    (f: Folder) => {
      const known = folderList.some((x) => x.id === f.id);
      setConfirm({
        title: 'Remove sample source?',
        message: `Remove "${known ? f.path : 'this folder'}" and its indexed samples from MarrowTide? Files on disk will not be deleted.`,
        confirmLabel: 'Remove',
        onConfirm: async () => {
          try {
            await libraryApi.removeFolder(f.id);
          } catch (e) {
            fail('Failed to remove sample source')(e);
            return;
          }
          void folders.mutate((list) => (list ?? []).filter((x) => x.id !== f.id), { revalidate: false });
          setOverrides(({ [f.id]: _gone, ...rest }) => rest);
          setFolderId((id) => (id === f.id ? 0 : id));
          const gone = new Set(rowsRef.current.filter((r) => r.folderId === f.id).map((r) => r.id));
          setRows((r) => r.filter((x) => x.folderId !== f.id));
          setMultiIds((m) => m.filter((id) => !gone.has(id)));
          setSelected((s) => (s && s.folderId === f.id ? null : s));
          refresh();
          reload();
          notify('Sample source removed', 'success');
        },
      });
    },
    [folderList, folders, fail, refresh, reload, notify],
  );

  useFilesDropped((p) => {
    if (p.mode !== 'samples') return;
    if (p.error) {
      notify(`Import failed: ${p.error}`, 'error');
      return;
    }
    const n = (p.folderIds ?? []).length;
    notify(n === 1 ? 'Importing dropped folder…' : `Importing ${n} dropped folders…`, 'info');
    refresh();
  });

  // Keys: Space plays or stops, arrows walk the rows, Enter toggles the favourite.
  useListKeys({
    selectedIndex: selected ? rows.findIndex((r) => r.id === selected.id) : -1,
    length: rows.length,
    select: (i) => {
      setAutoplay(true);
      setSelected(rows[i]);
    },
    togglePlay: () => player.current?.toggle(),
    toggleFavorite: () => {
      if (selected) toggleFavorite(selected);
    },
  });

  const toggleFilters = () => {
    writeOpen(storageKeys.filtersOpen, !filtersOpen);
    setFiltersOpen(!filtersOpen);
  };
  const toggleDetails = () => {
    writeOpen(storageKeys.detailsOpen, !detailsOpen);
    setDetailsOpen(!detailsOpen);
  };
  const changeFolderSort = useCallback((s: FolderSort) => {
    writeFolderSort(storageKeys.sampleFolderSort, s);
    setFolderSort(s);
  }, []);
  const toggleTreeTag = useCallback((tag: string) => setFilter((f) => ({ ...f, tags: toggleTag(f.tags, tag, multiTags) })), [multiTags]);
  const toggleSegment = useCallback((seg: string) => setFilter((f) => ({ ...f, pathSegments: toggleIn(f.pathSegments, seg) })), []);

  const reveal = useCallback((r: Sample) => void libraryApi.revealInFinder(r.path).catch(fail('Reveal failed')), [fail]);
  const copyPath = useCallback((r: Sample) => void libraryApi.copyPath(r.path).catch(fail('Copy failed')), [fail]);
  const chips = filterChips(filter);
  const playerItem = useMemo(
    () =>
      selected
        ? {
            path: selected.path,
            name: selected.name,
            ext: selected.ext,
            duration: selected.duration,
            format: selected.format,
            bitrate: selected.bitrate,
            bitDepth: selected.bitDepth,
          }
        : null,
    [selected],
  );

  return (
    <Box sx={{ height: '100%', display: 'flex', minHeight: 0 }} data-page="Library">
      <Typography component="h1" sx={{ position: 'absolute', width: 1, height: 1, overflow: 'hidden', clip: 'rect(0 0 0 0)' }}>
        Library
      </Typography>
      <FolderSidebar
        folders={folderList}
        overrides={overrides}
        selected={folderId}
        sort={folderSort}
        onSort={changeFolderSort}
        onSelect={selectFolder}
        onAdd={addFolder}
        onRescan={rescanFolder}
        onRemove={removeFolder}
        onColor={setColor}
      />
      <Box sx={{ width: 220, flexShrink: 0, display: 'flex', flexDirection: 'column', borderRight: 1, borderColor: 'divider', minHeight: 0 }}>
        <TagTreePanel tree={tagTree.data ?? []} tags={filter.tags} multi={multiTags} onMulti={setMultiTags} onToggle={toggleTreeTag} />
        <PathTreePanel tree={pathTree.data ?? []} segments={filter.pathSegments} onToggle={toggleSegment} />
      </Box>
      <Box sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', minHeight: 0 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 1, flexWrap: 'wrap' }}>
          <LibraryModeToggle />
          <TextField
            size="small"
            placeholder="Search samples…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            sx={{ width: 280 }}
            slotProps={{
              input: {
                startAdornment: (
                  <InputAdornment position="start">
                    <SearchIcon fontSize="small" />
                  </InputAdornment>
                ),
              },
              htmlInput: { 'aria-label': 'Search samples' },
            }}
          />
          <TonalityPicker
            keys={facets.data?.keys ?? []}
            keyValue={filter.key}
            scale={filter.scale}
            favoritesOnly={filter.favoritesOnly}
            onChange={(t) => setFilter((f) => ({ ...f, key: t.key, scale: t.scale, favoritesOnly: t.favoritesOnly }))}
          />
          <Box sx={{ flex: 1 }} />
          <RunButtons />
          <SimilarityMenu disabled={!selected} onSimilar={similarToSelection} onSimilarToFile={similarToFile} />
          {similar ? (
            <Button size="small" onClick={() => setSimilar(null)}>
              Clear similar ({similar.ids.length})
            </Button>
          ) : navIds ? (
            <Button size="small" onClick={() => setNavIds(null)}>
              Clear selection ({navIds.length})
            </Button>
          ) : null}
          <Typography variant="caption" color="text.secondary">
            {rows.length} shown
          </Typography>
          <Tooltip title={filtersOpen ? 'Hide filters' : 'Show filters'}>
            <IconButton size="small" color={filtersOpen ? 'primary' : 'default'} onClick={toggleFilters} aria-label={filtersOpen ? 'Hide filters' : 'Show filters'}>
              <FilterListIcon fontSize="small" />
            </IconButton>
          </Tooltip>
          <Tooltip title={detailsOpen ? 'Hide details' : 'Show details'}>
            <IconButton size="small" color={detailsOpen ? 'primary' : 'default'} onClick={toggleDetails} aria-label={detailsOpen ? 'Hide details' : 'Show details'}>
              <InfoOutlinedIcon fontSize="small" />
            </IconButton>
          </Tooltip>
        </Box>
        <ProgressBars />
        {filterActive(filter) ? (
          <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, alignItems: 'center', px: 1.5, pb: 0.5 }}>
            <Typography variant="caption">Filtered:</Typography>
            {chips.map((c) => (
              <Chip key={c.label} size="small" variant="outlined" label={c.label} onDelete={() => setFilter((f) => c.clear(f))} />
            ))}
            <Button size="small" onClick={() => setFilter(defaultFilter)}>
              Clear all
            </Button>
          </Box>
        ) : null}
        <Box sx={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <Box sx={{ flex: 1, minWidth: 0 }}>
            <SampleTable
              rows={rows}
              folders={folderList}
              selectedId={selected?.id ?? null}
              multiIds={multiIds}
              sortBy={sortBy}
              sortDir={sortDir}
              onSelect={onSelect}
              onSort={onSort}
              onReveal={reveal}
              onCopyPath={copyPath}
              onToggleFavorite={toggleFavorite}
              onFindSimilar={similarTo}
              onEndReached={onEndReached}
            />
          </Box>
          {filtersOpen ? (
            <FilterPanel filter={filter} facets={facets.data} tagNames={tagNames.data ?? []} segments={segments.data ?? []} onChange={setFilter} />
          ) : null}
          {detailsOpen ? (
            <DetailsPanel sample={selected} onToggleFavorite={toggleFavorite} onToggleSegment={toggleSegment} onMemo={saveMemo} />
          ) : null}
        </Box>
        <StatusBar shown={rows.length} total={count.data ?? 0} detail={selected?.name ?? ''} />
        <WaveformPlayer
          ref={player}
          item={playerItem}
          autoplay={autoplay}
          onEdited={() => {
            reload();
            refresh();
          }}
        />
      </Box>
      <ConfirmDialog config={confirm} onClose={() => setConfirm(null)} />
    </Box>
  );
}
