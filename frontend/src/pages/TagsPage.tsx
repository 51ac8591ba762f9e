import { EmptyPage } from '../frame/EmptyPage';
import { LibraryModeToggle } from '../frame/libraryMode';

export default function TagsPage() {
  return (
    <EmptyPage title="Tags">
      <LibraryModeToggle />
    </EmptyPage>
  );
}
