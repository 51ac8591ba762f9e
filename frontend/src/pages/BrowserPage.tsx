import { lazy, Suspense } from 'react';
import { EmptyPage } from '../frame/EmptyPage';
import { LibraryModeToggle, useLibraryMode } from '../frame/libraryMode';

const SamplesView = lazy(() => import('./library/SamplesView'));

/** The Library page: the view of the current library mode (samples while the mode is being read). */
export default function BrowserPage() {
  const [mode] = useLibraryMode();
  if (mode === 'samples')
    return (
      <Suspense fallback={null}>
        <SamplesView />
      </Suspense>
    );
  // The track and MIDI views come with their libraries.
  return (
    <EmptyPage title="Library">
      <LibraryModeToggle />
    </EmptyPage>
  );
}
