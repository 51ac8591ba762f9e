import { EmptyPage } from '../frame/EmptyPage';

export default function SpeechPage() {
  return <EmptyPage title="Speech" />;
}
