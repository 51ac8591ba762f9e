import { EmptyPage } from '../frame/EmptyPage';

export default function LivePage() {
  return <EmptyPage title="Ableton Live" />;
}
