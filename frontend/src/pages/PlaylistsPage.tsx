import { EmptyPage } from '../frame/EmptyPage';

export default function PlaylistsPage() {
  return <EmptyPage title="Playlists" />;
}
