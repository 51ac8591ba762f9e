import { EmptyPage } from '../frame/EmptyPage';

export default function DiscoverPage() {
  return <EmptyPage title="Discover" />;
}
