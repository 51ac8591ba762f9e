import { EmptyPage } from '../frame/EmptyPage';

export default function GeneratePage() {
  return <EmptyPage title="Generate" />;
}
