// The Explore page's samples views: one explore map shown as a galaxy and
// four chart tabs, with the legend filters shared between them.
import { useCallback, useMemo } from 'react';
import { useNavigate } from 'react-router';
import Box from '@mui/material/Box';
import LinearProgress from '@mui/material/LinearProgress';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import AccountTreeIcon from '@mui/icons-material/AccountTree';
import BubbleChartIcon from '@mui/icons-material/BubbleChart';
import DashboardIcon from '@mui/icons-material/Dashboard';
import InsightsIcon from '@mui/icons-material/Insights';
import MusicNoteIcon from '@mui/icons-material/MusicNote';
import type { ExploreData } from '../../api/records';
import { useLibraryEvents } from '../../api/hooks';
import { queryKeys, useQuery, useRevalidatePrefix } from '../../frame/cache';
import { LibraryModeToggle } from '../../frame/libraryMode';
import type { LibraryNavState } from '../library/samplesFilter';
import { Dashboard } from './Dashboard';
import { useExploreState, type ExploreTab } from './exploreState';
import { GalaxyTab } from './GalaxyTab';
import { passes } from './galaxyMath';
import { Insights } from './Insights';
import { Taxonomy } from './Taxonomy';
import { Tonality } from './Tonality';

const tabs: [ExploreTab, string, string, typeof BubbleChartIcon][] = [
  ['galaxy', 'Galaxy', '3D sound galaxy', BubbleChartIcon],
  ['dashboard', 'Dashboard', 'Library dashboard', DashboardIcon],
  ['tonality', 'Tonality', 'Tonality & harmonic mixing', MusicNoteIcon],
  ['taxonomy', 'Taxonomy', 'Tag taxonomy breakdown', AccountTreeIcon],
  ['insights', 'Insights', 'Feature insights', InsightsIcon],
];

export function SamplesExplore() {
  const st = useExploreState();
  const navigate = useNavigate();
  const revalidate = useRevalidatePrefix();
  const map = useQuery<ExploreData>(queryKeys.sampleExploreData());
  useLibraryEvents({ onAnalysisComplete: () => void revalidate('samples/') });

  const all = useMemo(() => map.data?.points ?? [], [map.data]);
  const { activeCategories, activeKeys } = st;
  const passing = useMemo(() => all.filter((p) => passes(p, activeCategories, activeKeys)), [all, activeCategories, activeKeys]);
  const open = useCallback((state: LibraryNavState) => navigate('/', { state }), [navigate]);

  const data = map.data;
  let body;
  if (!data) body = null;
  else if (all.length === 0)
    body = (
      <Box sx={{ p: 4, textAlign: 'center' }}>
        <Typography variant="h6">No analyzed samples to explore yet.</Typography>
        <Typography variant="body2" color="text.secondary">
          Add folders on the Browser page and run Analyze — the galaxy fills in as samples are processed.
        </Typography>
      </Box>
    );
  else
    switch (st.tab) {
      case 'galaxy':
        body = <GalaxyTab all={all} points={passing} categories={data.categories} state={st} />;
        break;
      case 'dashboard':
        body = <Dashboard />;
        break;
      case 'tonality':
        body = <Tonality items={passing} keyWheel={data.keyWheel} onOpen={open} />;
        break;
      case 'taxonomy':
        body = <Taxonomy points={passing} onTag={(tag) => open({ tags: [tag], tagMode: 'any' })} />;
        break;
      case 'insights':
        body = <Insights points={passing} correlations={data.correlations} onTempo={(b) => open({ bpmMin: b.min, bpmMax: b.max })} />;
        break;
    }

  return (
    <Box sx={{ height: '100%', display: 'flex', flexDirection: 'column', minHeight: 0 }} data-page="Explore">
      <Typography component="h1" sx={{ position: 'absolute', width: 1, height: 1, overflow: 'hidden', clip: 'rect(0 0 0 0)' }}>
        Explore
      </Typography>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, px: 2, borderBottom: 1, borderColor: 'divider' }}>
        <LibraryModeToggle />
        <Tabs value={st.tab} onChange={(_e, v: ExploreTab) => st.setTab(v)} sx={{ minHeight: 44, flex: 1 }}>
          {tabs.map(([value, label, tip, Icon]) => (
            <Tab
              key={value}
              value={value}
              icon={<Icon fontSize="small" />}
              iconPosition="start"
              label={
                <Tooltip title={tip} describeChild>
                  <span>{label}</span>
                </Tooltip>
              }
              sx={{ minHeight: 44, textTransform: 'none' }}
            />
          ))}
        </Tabs>
        {data ? (
          <Typography variant="caption" color="text.secondary" data-testid="explore-counts">
            {`${data.analyzed.toLocaleString()} / ${data.total.toLocaleString()} analyzed`}
          </Typography>
        ) : null}
      </Box>
      {map.isLoading ? <LinearProgress sx={{ height: 2 }} /> : null}
      <Box sx={{ flex: 1, display: 'flex', flexDirection: 'column', minHeight: 0 }}>{body}</Box>
    </Box>
  );
}
