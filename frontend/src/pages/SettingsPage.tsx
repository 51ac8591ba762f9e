import { EmptyPage } from '../frame/EmptyPage';

export default function SettingsPage() {
  return <EmptyPage title="Settings" />;
}
