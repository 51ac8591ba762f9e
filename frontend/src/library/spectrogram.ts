// Fetching a spectrogram for the player, tied to the item that asked for it.
import { useEffect, useState } from 'react';
import { playerApi } from '../api/facades';

export interface SpectrogramData {
  imagePath: string;
  sampleRate: number;
  duration: number;
  maxFreq: number;
  minDb: number;
  cutoffHz: number;
  sharp: boolean;
  dropDb: number;
  quality: string;
  detail: string;
  suspicious: boolean;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The reply, loading flag and error of `Spectrogram` for a path while enabled, after the delay. */
export function useSpectrogram(path: string | null, enabled: boolean, delayMs: number) {
  const [data, setData] = useState<SpectrogramData | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  useEffect(() => {
    setData(null);
    setLoading(false);
    setError('');
    if (!path || !enabled) return undefined;
    let live = true;
    setLoading(true);
    const timer = setTimeout(() => {
      playerApi.spectrogram(path).then(
        (r) => {
          if (!live) return;
          setData((r ?? null) as SpectrogramData | null);
          setLoading(false);
        },
        (e: unknown) => {
          if (!live) return;
          setError(errText(e));
          setLoading(false);
        },
      );
    }, delayMs);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [path, enabled, delayMs]);
  return { data, loading, error };
}
