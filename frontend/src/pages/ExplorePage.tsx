import { EmptyPage } from '../frame/EmptyPage';
import { LibraryModeToggle } from '../frame/libraryMode';

export default function ExplorePage() {
  return (
    <EmptyPage title="Explore">
      <LibraryModeToggle />
    </EmptyPage>
  );
}
