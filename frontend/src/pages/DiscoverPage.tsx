// The Discover page: pick or drop one outside audio file, then find the
// samples or tracks of the library that fit it. A dropped file is only
// analysed, never imported.
import { useRef } from 'react';
import { useSnackbar } from 'notistack';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import AudioFileIcon from '@mui/icons-material/AudioFile';
import SearchIcon from '@mui/icons-material/Search';
import { useDiscoverFileDropped } from '../api/hooks';
import type { Sample, Track } from '../api/records';
import { StatusBar } from '../frame/StatusBar';
import { useListKeys } from '../library/listKeys';
import { SampleTable } from '../library/SampleTable';
import { TrackList } from '../library/TrackList';
import { WaveformPlayer, type PlayerHandle } from '../library/WaveformPlayer';
import { DROP_TARGET_ATTR } from '../shell/runtime';
import { AnalysisSummary } from './discover/AnalysisSummary';
import { MatchOptions } from './discover/MatchOptions';
import { RefineResults } from './discover/RefineResults';
import { dropVerdict, noun, type Target } from './discover/rules';
import { useDiscover } from './discover/useDiscover';

const dropZone = { [DROP_TARGET_ATTR]: 'true', 'data-drop-zone': 'discover' };

export default function DiscoverPage() {
  const { enqueueSnackbar } = useSnackbar();
  const d = useDiscover();
  const player = useRef<PlayerHandle>(null);

  useDiscoverFileDropped((p) => {
    const v = dropVerdict(p.files);
    if (v.kind === 'error') enqueueSnackbar(v.message, { variant: 'error' });
    else if (v.kind === 'analyse') void d.analyse(v.path);
  });

  const selectedIndex = d.shown.findIndex((r) => r.id === d.selectedId);
  useListKeys({
    selectedIndex,
    length: d.shown.length,
    select: (i) => d.select(d.shown[i].id),
    togglePlay: () => player.current?.toggle(),
    toggleFavorite: () => {
      if (selectedIndex >= 0) d.toggleFavorite(d.shown[selectedIndex]);
    },
    favoriteKeys: ['f', 'F'],
  });

  const what = noun(d.target);
  const hasResults = d.total > 0;
  const selectedTrack = d.target === 'tracks' ? (d.selected as Track | null) : null;

  return (
    <Box
      {...dropZone}
      data-page="Discover"
      sx={{
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        '&.file-drop-target-active': { outline: '2px dashed', outlineColor: 'primary.main', outlineOffset: '-4px' },
      }}
    >
      <Box sx={{ px: 3, pb: 1.5 }}>
        <Typography variant="h5" component="h1">
          Discover
        </Typography>
        <Typography variant="body2" color="text.secondary">
          Pick or drop any audio — a sample or a track — and find related {what} from your library.
        </Typography>
      </Box>
      <Box sx={{ flex: 1, minHeight: 0, display: 'flex', borderTop: 1, borderColor: 'divider' }}>
        <Box
          component="aside"
          aria-label="Find related"
          sx={{ width: 320, flexShrink: 0, overflowY: 'auto', p: 2, display: 'flex', flexDirection: 'column', gap: 1.5, borderRight: 1, borderColor: 'divider' }}
        >
          <Typography variant="subtitle1">Find related</Typography>
          <ToggleButtonGroup
            size="small"
            exclusive
            fullWidth
            value={d.target}
            onChange={(_e, v: Target | null) => v && d.setTarget(v)}
            aria-label="Target"
            sx={{ '& .MuiToggleButton-root': { textTransform: 'none' } }}
          >
            <ToggleButton value="samples">Samples</ToggleButton>
            <ToggleButton value="tracks">Tracks</ToggleButton>
          </ToggleButtonGroup>
          <Button
            fullWidth
            variant="outlined"
            disabled={d.busy}
            startIcon={d.busy && !d.analysis ? <CircularProgress size={16} /> : <AudioFileIcon />}
            onClick={() => void d.pick()}
          >
            {d.analysis ? 'Pick a different file…' : 'Pick an audio file…'}
          </Button>
          {d.analysis ? <AnalysisSummary analysis={d.analysis} keyFilter={d.opts.useKeyFilter} /> : null}
          <MatchOptions opts={d.opts} onChange={d.setOpts} />
          <Button
            fullWidth
            variant="contained"
            disabled={!d.analysis || d.busy}
            startIcon={d.busy && d.analysis ? <CircularProgress size={16} /> : <SearchIcon />}
            onClick={() => void d.findMatching()}
          >
            Find matching {what}
          </Button>
          {hasResults ? (
            <RefineResults
              options={d.refineOptions}
              picked={d.refineTags}
              mode={d.refineMode}
              shown={d.shown.length}
              total={d.total}
              onPick={d.setRefineTags}
              onMode={d.setRefineMode}
            />
          ) : null}
        </Box>
        <Box component="section" aria-label="Results" sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
          <Box sx={{ flex: 1, minHeight: 0 }}>
            {!hasResults ? (
              <Box sx={{ height: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center', p: 3 }}>
                <Typography color="text.secondary">
                  Pick or drop an audio file, tune the filters, then find matching {what}.
                </Typography>
              </Box>
            ) : d.target === 'tracks' ? (
              <TrackList rows={d.shownTracks} selectedId={d.selectedId} onSelect={(r) => d.select(r.id)} onToggleFavorite={d.toggleFavorite} />
            ) : (
              <SampleTable
                rows={d.shownSamples}
                selectedId={d.selectedId}
                sortBy={d.sort?.by}
                sortDir={d.sort?.dir}
                onSelect={(r: Sample) => d.select(r.id)}
                onSort={d.sortBy}
                onReveal={(r) => void d.reveal(r.path)}
                onCopyPath={(r) => void d.copyPath(r.path)}
                onToggleFavorite={d.toggleFavorite}
              />
            )}
          </Box>
          <StatusBar shown={d.shown.length} total={d.total} detail={d.selected?.name ?? ''} />
          <WaveformPlayer
            ref={player}
            item={d.selected}
            autoplay={d.autoplay}
            hideEditing={d.target === 'tracks'}
            previewOffset={selectedTrack?.previewOffset ?? undefined}
          />
        </Box>
      </Box>
    </Box>
  );
}
