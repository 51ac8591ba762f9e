import { EmptyPage } from '../frame/EmptyPage';
import { LibraryModeToggle, useLibraryMode } from '../frame/libraryMode';
import { SamplesExplore } from './explore/SamplesExplore';

export default function ExplorePage() {
  const [mode] = useLibraryMode();
  // A new mode starts the page state afresh.
  if (mode === 'samples') return <SamplesExplore key={mode} />;
  return (
    <EmptyPage title="Explore">
      <LibraryModeToggle />
    </EmptyPage>
  );
}
