import type { SvgIconComponent } from '@mui/icons-material';
import LibraryMusicIcon from '@mui/icons-material/LibraryMusic';
import BubbleChartIcon from '@mui/icons-material/BubbleChart';
import LocalOfferIcon from '@mui/icons-material/LocalOffer';
import TravelExploreIcon from '@mui/icons-material/TravelExplore';
import QueueMusicIcon from '@mui/icons-material/QueueMusic';
import AutoAwesomeIcon from '@mui/icons-material/AutoAwesome';
import PianoIcon from '@mui/icons-material/Piano';
import GraphicEqIcon from '@mui/icons-material/GraphicEq';
import RecordVoiceOverIcon from '@mui/icons-material/RecordVoiceOver';
import SettingsIcon from '@mui/icons-material/Settings';
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

export interface RailEntry {
  path: string;
  label: string;
  icon: SvgIconComponent;
  page: LazyExoticComponent<ComponentType>;
}

// Each page is its own module, loaded on first visit.
export const railEntries: RailEntry[] = [
  { path: '/', label: 'Library', icon: LibraryMusicIcon, page: lazy(() => import('../pages/BrowserPage')) },
  { path: '/explore', label: 'Explore', icon: BubbleChartIcon, page: lazy(() => import('../pages/ExplorePage')) },
  { path: '/tags', label: 'Tags', icon: LocalOfferIcon, page: lazy(() => import('../pages/TagsPage')) },
  { path: '/discover', label: 'Discover', icon: TravelExploreIcon, page: lazy(() => import('../pages/DiscoverPage')) },
  { path: '/playlists', label: 'Playlists', icon: QueueMusicIcon, page: lazy(() => import('../pages/PlaylistsPage')) },
  { path: '/generate', label: 'Generate', icon: AutoAwesomeIcon, page: lazy(() => import('../pages/GeneratePage')) },
  { path: '/patterns', label: 'MIDI Patterns', icon: PianoIcon, page: lazy(() => import('../pages/PatternsPage')) },
  { path: '/live', label: 'Ableton Live', icon: GraphicEqIcon, page: lazy(() => import('../pages/LivePage')) },
  { path: '/speech', label: 'Speech', icon: RecordVoiceOverIcon, page: lazy(() => import('../pages/SpeechPage')) },
  { path: '/settings', label: 'Settings', icon: SettingsIcon, page: lazy(() => import('../pages/SettingsPage')) },
];
