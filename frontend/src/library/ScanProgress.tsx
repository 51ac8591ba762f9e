// The run state of the sample library: the last progress record and a busy
// flag per kind of run, from the library's events.
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useAnalysisProgress, useEmbeddingProgress, useScanProgress, useTagProgress, type PhasePayload } from '../api/hooks';

export interface RunState {
  scan: PhasePayload | null;
  scanning: boolean;
  analysis: PhasePayload | null;
  analyzing: boolean;
  tag: PhasePayload | null;
  tagging: boolean;
  embedding: PhasePayload | null;
  recomputing: boolean;
}

const idle: RunState = {
  scan: null,
  scanning: false,
  analysis: null,
  analyzing: false,
  tag: null,
  tagging: false,
  embedding: null,
  recomputing: false,
};

const Ctx = createContext<RunState>(idle);

export interface ScanProgressProviderProps {
  children: ReactNode;
  /** Scan, analysis and tag progress (not the embedding's). */
  onProgress?: () => void;
  onScanComplete?: () => void;
  onAnalysisComplete?: () => void;
  onTagComplete?: () => void;
  onEmbeddingComplete?: () => void;
}

export function ScanProgressProvider(p: ScanProgressProviderProps) {
  const progress = () => p.onProgress?.();
  const scan = useScanProgress(() => p.onScanComplete?.(), progress);
  const analysis = useAnalysisProgress(() => p.onAnalysisComplete?.(), progress);
  const tag = useTagProgress(() => p.onTagComplete?.(), progress);
  const emb = useEmbeddingProgress(() => p.onEmbeddingComplete?.());
  const value = useMemo<RunState>(
    () => ({
      scan: scan.progress,
      scanning: scan.scanning,
      analysis: analysis.progress,
      analyzing: analysis.analyzing,
      tag: tag.progress,
      tagging: tag.tagging,
      embedding: emb.progress,
      recomputing: emb.recomputing,
    }),
    [scan.progress, scan.scanning, analysis.progress, analysis.analyzing, tag.progress, tag.tagging, emb.progress, emb.recomputing],
  );
  return <Ctx.Provider value={value}>{p.children}</Ctx.Provider>;
}

export function useRunState(): RunState {
  return useContext(Ctx);
}
