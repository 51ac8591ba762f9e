import { EmptyPage } from '../frame/EmptyPage';

export default function PatternsPage() {
  return <EmptyPage title="MIDI Patterns" />;
}
