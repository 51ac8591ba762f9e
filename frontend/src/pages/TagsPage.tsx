// The Tags page: the tags of the library of the current mode as a cloud, a
// grouped list or charts; the picked tags' items beside them with a player.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { useSnackbar } from 'notistack';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import SearchIcon from '@mui/icons-material/Search';
import { useLibraryEvents, useTrackEvents } from '../api/hooks';
import { TagStats } from '../api/records';
import { errorText } from '../api/transport';
import { queryKeys, throttled, useQuery, useRevalidatePrefix } from '../frame/cache';
import { LibraryModeToggle, useLibraryMode } from '../frame/libraryMode';
import { SamplesPane } from './tags/SamplesPane';
import { TagCharts } from './tags/TagCharts';
import { TagCloud } from './tags/TagCloud';
import { TagControls } from './tags/TagControls';
import { TagList } from './tags/TagList';
import { itemNoun, paneHeading, searchTags, togglePick, usedTags, type Coloring, type Grouping, type TagMode, type View } from './tags/tagRules';
import { TracksPane } from './tags/TracksPane';
import { useTagItems } from './tags/useTagItems';

const SEARCH_DEBOUNCE_MS = 200;
const REFRESH_INTERVAL_MS = 4000;

function statsKey(mode: string) {
  return mode === 'tracks' ? queryKeys.trackTagStats() : mode === 'midi' ? queryKeys.midiTagStats() : queryKeys.sampleTagStats();
}

export default function TagsPage() {
  const { enqueueSnackbar } = useSnackbar();
  const navigate = useNavigate();
  const [mode] = useLibraryMode();
  const [search, setSearch] = useState('');
  const [debounced, setDebounced] = useState('');
  const [view, setView] = useState<View>('cloud');
  const [grouping, setGrouping] = useState<Grouping>('group');
  const [coloring, setColoring] = useState<Coloring>('dimension');
  const [tagMode, setTagMode] = useState<TagMode>('all');
  const [picked, setPicked] = useState<string[]>([]);
  // A change of library mode drops the picks before anything loads for the new mode.
  const [pickedMode, setPickedMode] = useState(mode);
  if (pickedMode !== mode) {
    setPickedMode(mode);
    setPicked([]);
  }
  const activePicks = pickedMode === mode ? picked : [];

  useEffect(() => {
    const t = setTimeout(() => setDebounced(search), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [search]);

  const statsQuery = useQuery(statsKey(mode));
  const stats = useMemo(() => (statsQuery.data === undefined ? null : TagStats.from(statsQuery.data)), [statsQuery.data]);
  const items = useTagItems(mode, activePicks, tagMode);

  const revalidate = useRevalidatePrefix();
  const refreshSamples = useCallback(() => void revalidate('samples/'), [revalidate]);
  const progressRefresh = useMemo(() => throttled(refreshSamples, REFRESH_INTERVAL_MS), [refreshSamples]);
  const inSamples = (fn: () => void) => () => {
    if (mode === 'samples') fn();
  };
  useLibraryEvents({
    onProgress: inSamples(progressRefresh),
    onScanComplete: inSamples(refreshSamples),
    onAnalysisComplete: inSamples(refreshSamples),
    onTagComplete: inSamples(refreshSamples),
  });
  const refreshTracks = () => {
    if (mode === 'tracks') void revalidate('tracks/');
  };
  useTrackEvents({ onScanComplete: refreshTracks, onAnalysisComplete: refreshTracks, onTagComplete: refreshTracks });

  const noun = itemNoun(mode);
  const shownTags = useMemo(() => searchTags(stats?.tags ?? [], debounced), [stats, debounced]);
  const used = useMemo(() => usedTags(shownTags), [shownTags]);
  const toggle = useCallback((name: string) => setPicked((p) => togglePick(p, name)), []);
  const fail = useCallback((what: string) => (e: unknown) => enqueueSnackbar(`${what}: ${errorText(e)}`, { variant: 'error' }), [enqueueSnackbar]);
  const favoriteFailed = useMemo(() => fail('Favorite failed'), [fail]);
  const revealFailed = useMemo(() => fail('Reveal failed'), [fail]);
  const count = mode === 'tracks' ? items.tracks.length : items.samples.length;

  return (
    <Box data-page="Tags" sx={{ height: '100%', display: 'flex' }}>
      <Box sx={{ width: 420, flexShrink: 0, display: 'flex', flexDirection: 'column', gap: 1.5, p: 2, pt: 0, borderRight: 1, borderColor: 'divider', minHeight: 0 }}>
        <Box sx={{ display: 'flex', alignItems: 'baseline' }}>
          <Typography variant="h5" component="h1">
            Tags
          </Typography>
          {stats ? (
            <Typography variant="caption" color="text.secondary" sx={{ ml: 'auto' }}>
              {stats.totalTags} tags · {stats.totalRel} refs
            </Typography>
          ) : null}
        </Box>
        <LibraryModeToggle />
        <TextField
          size="small"
          placeholder="Search tags…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          slotProps={{
            htmlInput: { 'aria-label': 'Search tags' },
            input: {
              startAdornment: (
                <InputAdornment position="start">
                  <SearchIcon fontSize="small" />
                </InputAdornment>
              ),
            },
          }}
        />
        <TagControls
          view={view}
          grouping={grouping}
          coloring={coloring}
          tagMode={tagMode}
          onView={setView}
          onGrouping={setGrouping}
          onColoring={setColoring}
          onTagMode={setTagMode}
        />
        {activePicks.length > 0 ? (
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
            <Typography variant="body2">{activePicks.length} selected</Typography>
            <Button size="small" onClick={() => setPicked([])}>
              Clear
            </Button>
          </Box>
        ) : null}
        <Box sx={{ flex: 1, minHeight: 0, overflowY: 'auto' }}>
          {/* Without statistics (loading, or a failed fetch) the view stays empty. */}
          {view === 'cloud' && stats ? <TagCloud tags={used} picked={activePicks} noun={noun} coloring={coloring} onToggle={toggle} /> : null}
          {view === 'list' && stats ? <TagList tags={used} picked={activePicks} grouping={grouping} onToggle={toggle} /> : null}
          {view === 'charts' && stats ? (
            <TagCharts stats={stats} mode={mode} noun={noun} selection={items.stats} onToggle={toggle} />
          ) : null}
        </Box>
      </Box>
      <Box component="section" aria-label="Items" sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, px: 2, pb: 1 }}>
          <Typography variant="subtitle1" sx={{ minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {paneHeading(mode, activePicks, count)}
          </Typography>
          {items.loading ? (
            <Typography variant="caption" color="text.secondary" sx={{ ml: 'auto', flexShrink: 0 }}>
              Loading…
            </Typography>
          ) : null}
          <Button
            size="small"
            variant="outlined"
            sx={{ ml: items.loading ? 0 : 'auto', flexShrink: 0 }}
            disabled={activePicks.length === 0}
            onClick={() => navigate('/', { state: { tags: activePicks, tagMode } })}
          >
            Open in Browser
          </Button>
        </Box>
        {activePicks.length === 0 ? null : mode === 'tracks' ? (
          <TracksPane key="tracks" rows={items.tracks} onFail={favoriteFailed} onRevealFail={revealFailed} />
        ) : (
          <SamplesPane
            key={mode}
            rows={items.samples}
            onFail={favoriteFailed}
            onEdited={() => {
              items.reload();
              refreshSamples();
            }}
          />
        )}
      </Box>
    </Box>
  );
}
