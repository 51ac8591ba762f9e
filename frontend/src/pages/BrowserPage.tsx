import { EmptyPage } from '../frame/EmptyPage';
import { LibraryModeToggle } from '../frame/libraryMode';

export default function BrowserPage() {
  return (
    <EmptyPage title="Library">
      <LibraryModeToggle />
    </EmptyPage>
  );
}
