// The preview strip under the sample and track lists: plays through the media
// endpoint, draws the waveform or spectrogram, seeks, loops, selects a range
// and trims WAV samples.
import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { useSnackbar } from 'notistack';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import GraphicEqIcon from '@mui/icons-material/GraphicEq';
import LoopIcon from '@mui/icons-material/Loop';
import OpenInFullIcon from '@mui/icons-material/OpenInFull';
import PlayArrowIcon from '@mui/icons-material/PlayArrow';
import StopIcon from '@mui/icons-material/Stop';
import WavesIcon from '@mui/icons-material/Waves';
import { playerApi } from '../api/facades';
import { readPlayerView, writePlayerView, type PlayerView } from '../frame/storage';
import { baseName } from './format';
import {
  BUCKETS,
  CANVAS_HEIGHT,
  DRAG_THRESHOLD,
  SPECTROGRAM_DELAY_MS,
  WAVEFORM_DELAY_MS,
  buildLayers,
  drawFrame,
  isWav,
  trimCopyName,
  wordTone,
  type Envelope,
  type Layers,
} from './playerDraw';
import { SpectrogramDialog } from './SpectrogramDialog';
import { useSpectrogram } from './spectrogram';

export interface PlayerItem {
  path: string;
  name: string;
  ext: string;
  duration: number | null;
  format: string | null;
  bitrate: number | null;
  bitDepth: number | null;
}

export interface PlayerHandle {
  play: () => void;
  stop: () => void;
  toggle: () => void;
}

export interface Cue {
  position: number;
  kind: string;
  label?: string;
}

export interface TrimResult {
  path: string;
  duration: number;
}

export interface WaveformPlayerProps {
  item: PlayerItem | null;
  autoplay?: boolean;
  onEdited?: (r: TrimResult) => void;
  hideEditing?: boolean;
  previewOffset?: number;
  cues?: readonly Cue[];
  ref?: Ref<PlayerHandle>;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Whether a preview offset applies: above 0 and below 95% of a known duration. */
export function offsetApplies(offset: number | undefined, duration: number): boolean {
  return !!offset && offset > 0 && duration > 0 && offset < duration * 0.95;
}

export function WaveformPlayer({ item, autoplay = false, onEdited, hideEditing = false, previewOffset, cues, ref }: WaveformPlayerProps) {
  const { enqueueSnackbar } = useSnackbar();
  const audio = useRef<HTMLAudioElement | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [ready, setReady] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [loop, setLoop] = useState(false);
  const [progress, setProgress] = useState(0);
  const [envelope, setEnvelope] = useState<Envelope | null>(null);
  const [envDuration, setEnvDuration] = useState(0);
  const [selection, setSelection] = useState<{ start: number; end: number } | null>(null);
  const [error, setError] = useState('');
  const [version, setVersion] = useState(0);
  const [busy, setBusy] = useState(false);
  const [pendingTrim, setPendingTrim] = useState<boolean | null>(null);
  const [view, setView] = useState<PlayerView>(() => readPlayerView());
  const [dialogOpen, setDialogOpen] = useState(false);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const [size, setSize] = useState({ w: 0, dpr: 1 });
  const down = useRef<number | null>(null);
  const dragging = useRef(false);
  const loopRef = useRef(loop);
  loopRef.current = loop;
  const autoplayRef = useRef(autoplay);
  autoplayRef.current = autoplay;
  const offsetRef = useRef(previewOffset);
  offsetRef.current = previewOffset;

  const path = item?.path ?? null;
  const duration = envDuration || item?.duration || 0;
  const durationRef = useRef(duration);
  durationRef.current = duration;

  const stop = useCallback(() => {
    const a = audio.current;
    if (a) {
      a.pause();
      a.currentTime = 0;
    }
    setPlaying(false);
    setProgress(0);
  }, []);

  const play = useCallback(() => {
    const a = audio.current;
    if (!a) return;
    a.currentTime = 0;
    a.play().then(
      () => setPlaying(true),
      (e: unknown) => setError(`play failed: ${errText(e)}`),
    );
  }, []);

  const playingRef = useRef(playing);
  playingRef.current = playing;
  useImperativeHandle(ref, () => ({ play, stop, toggle: () => (playingRef.current ? stop() : play()) }), [play, stop]);

  // Loading an item, again after a trim in place.
  useEffect(() => {
    setPlaying(false);
    setProgress(0);
    setEnvelope(null);
    setEnvDuration(0);
    setSelection(null);
    setReady(false);
    setError('');
    if (!path) return undefined;
    const a = new Audio();
    a.preload = 'auto';
    a.src = playerApi.mediaURL(path, version > 0 ? version : undefined);
    audio.current = a;
    let offsetDone = false;
    const onCanPlay = () => {
      setReady(true);
      if (!offsetDone) {
        offsetDone = true;
        const d = Number.isFinite(a.duration) ? a.duration : 0;
        if (offsetApplies(offsetRef.current, d)) a.currentTime = offsetRef.current!;
        if (autoplayRef.current) a.play().then(() => setPlaying(true), () => {});
      }
    };
    const onTime = () => {
      const d = Number.isFinite(a.duration) && a.duration > 0 ? a.duration : durationRef.current;
      if (d > 0) setProgress(a.currentTime / d);
    };
    const onEnded = () => {
      if (loopRef.current) {
        a.currentTime = 0;
        a.play().catch(() => {});
      } else {
        a.currentTime = 0;
        setPlaying(false);
        setProgress(0);
      }
    };
    const onError = () => setError(`audio failed to load (${a.error?.code ?? '?'})`);
    a.addEventListener('canplay', onCanPlay);
    a.addEventListener('timeupdate', onTime);
    a.addEventListener('ended', onEnded);
    a.addEventListener('error', onError);
    let live = true;
    const timer = setTimeout(() => {
      playerApi.waveformStereo(path, BUCKETS).then(
        (r: (Envelope & { duration?: number }) | null) => {
          if (!live || !r) return;
          setEnvelope(r);
          setEnvDuration(r.duration ?? 0);
        },
        () => {},
      );
    }, WAVEFORM_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
      a.removeEventListener('canplay', onCanPlay);
      a.removeEventListener('timeupdate', onTime);
      a.removeEventListener('ended', onEnded);
      a.removeEventListener('error', onError);
      a.pause();
      a.removeAttribute('src');
      a.load?.();
      if (audio.current === a) audio.current = null;
    };
  }, [path, version]);

  // Inline spectrogram while that view or the dialog shows.
  const spec = useSpectrogram(path, view === 'spectrogram' || dialogOpen, SPECTROGRAM_DELAY_MS);
  useEffect(() => {
    setImage(null);
    if (!spec.data?.imagePath) return undefined;
    let live = true;
    const img = new Image();
    img.onload = () => live && setImage(img);
    img.src = playerApi.artworkURL(spec.data.imagePath);
    return () => {
      live = false;
    };
  }, [spec.data?.imagePath]);

  // Size of the canvas box.
  useLayoutEffect(() => {
    const el = canvas.current;
    if (!el) return undefined;
    const measure = () => setSize({ w: el.clientWidth, dpr: window.devicePixelRatio || 1 });
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // The cached base layer, rebuilt only when its inputs change.
  const layers = useRef<Layers | null>(null);
  const shownImage = view === 'spectrogram' ? image : null;
  useEffect(() => {
    layers.current = size.w > 0 ? buildLayers(size.w, CANVAS_HEIGHT, size.dpr, duration, envelope, shownImage) : null;
  }, [size, duration, envelope, shownImage]);

  useEffect(() => {
    const el = canvas.current;
    if (!el || size.w === 0) return;
    const wpx = Math.round(size.w * size.dpr);
    const hpx = Math.round(CANVAS_HEIGHT * size.dpr);
    if (el.width !== wpx) el.width = wpx;
    if (el.height !== hpx) el.height = hpx;
    const ctx = el.getContext('2d');
    if (!ctx) return;
    drawFrame(ctx, size.w, CANVAS_HEIGHT, size.dpr, layers.current, { progress, selection, cues, duration });
  }, [progress, selection, cues, size, duration, envelope, shownImage]);

  const fraction = (e: React.PointerEvent) => {
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    return r.width > 0 ? Math.max(0, Math.min(1, (e.clientX - r.left) / r.width)) : 0;
  };
  const onDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    down.current = fraction(e);
    dragging.current = false;
  };
  const onMove = (e: React.PointerEvent) => {
    if (down.current === null) return;
    const f = fraction(e);
    if (!dragging.current && Math.abs(f - down.current) >= DRAG_THRESHOLD) dragging.current = true;
    if (dragging.current) setSelection({ start: down.current, end: f });
  };
  const onUp = (e: React.PointerEvent) => {
    if (down.current === null) return;
    const start = down.current;
    const f = fraction(e);
    down.current = null;
    if (dragging.current) {
      dragging.current = false;
      const lo = Math.min(start, f);
      const hi = Math.max(start, f);
      setSelection(hi - lo < DRAG_THRESHOLD ? null : { start: lo, end: hi });
      return;
    }
    setSelection(null);
    setProgress(f);
    const a = audio.current;
    if (a && durationRef.current > 0) a.currentTime = f * durationRef.current;
  };

  const changeView = () => {
    const next: PlayerView = view === 'spectrogram' ? 'waveform' : 'spectrogram';
    setView(next);
    writePlayerView(next);
  };

  // The dialog keeps its wording while it closes.
  const lastTrim = useRef(false);
  if (pendingTrim !== null) lastTrim.current = pendingTrim;
  const inPlaceShown = pendingTrim ?? lastTrim.current;
  const wav = isWav(item?.ext);
  const sel = selection && duration > 0 ? selection : null;
  const trim = async () => {
    if (!item || !sel || pendingTrim === null) return;
    const inPlace = pendingTrim;
    setBusy(true);
    try {
      const r = (await playerApi.trimSample({
        path: item.path,
        startSec: sel.start * duration,
        endSec: sel.end * duration,
        inPlace,
      })) as TrimResult;
      setSelection(null);
      if (inPlace) {
        setVersion((v) => v + 1);
        enqueueSnackbar(`Trimmed to ${r.duration.toFixed(2)}s`, { variant: 'success' });
      } else {
        enqueueSnackbar(`Saved ${baseName(r.path)} (${r.duration.toFixed(2)}s)`, { variant: 'success' });
      }
      onEdited?.(r);
    } catch (e) {
      enqueueSnackbar(`Trim failed: ${errText(e)}`, { variant: 'error' });
    } finally {
      setBusy(false);
      setPendingTrim(null);
    }
  };

  const help = (() => {
    if (!item) return '';
    if (view === 'spectrogram') {
      if (spec.loading) return 'Analyzing spectrum…';
      if (spec.error) return `Spectrogram unavailable: ${spec.error}`;
      if (spec.data) return `0–${(spec.data.maxFreq / 1000).toFixed(1)} kHz · click to seek · expand for axes and the dB scale`;
      return 'Click to seek';
    }
    if (hideEditing) return 'Click to seek';
    return `Click to seek · drag to select a range${wav ? '' : ' (WAV only for trimming)'}`;
  })();

  const trimTip = (tip: string) => (wav ? tip : 'Trimming supports WAV files only');
  const toneColor = (t: string) => (t === 'error' ? 'error.main' : t === 'success' ? 'success.main' : 'warning.main');

  return (
    <Box sx={{ borderTop: 1, borderColor: 'divider', px: 1.5, py: 0.5 }} aria-label="Player">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, minHeight: 32 }}>
        <IconButton
          size="small"
          aria-label={playing ? 'Stop' : 'Play'}
          disabled={!item || !ready || error !== ''}
          onClick={() => (playing ? stop() : play())}
        >
          {playing ? <StopIcon fontSize="small" /> : <PlayArrowIcon fontSize="small" />}
        </IconButton>
        <Tooltip title="Loop">
          <IconButton size="small" aria-label="Loop" color={loop ? 'primary' : 'default'} onClick={() => setLoop(!loop)}>
            <LoopIcon fontSize="small" />
          </IconButton>
        </Tooltip>
        <Tooltip title={view === 'spectrogram' ? 'Show waveform' : 'Show spectrogram (audio quality)'}>
          <span>
            <IconButton size="small" aria-label={view === 'spectrogram' ? 'Show waveform' : 'Show spectrogram (audio quality)'} disabled={!item} onClick={changeView}>
              {view === 'spectrogram' ? <WavesIcon fontSize="small" /> : <GraphicEqIcon fontSize="small" />}
            </IconButton>
          </span>
        </Tooltip>
        <Tooltip title="Open full spectrogram — check bitrate / lossless authenticity">
          <span>
            <IconButton size="small" aria-label="Open full spectrogram" disabled={!item} onClick={() => setDialogOpen(true)}>
              <OpenInFullIcon fontSize="small" />
            </IconButton>
          </span>
        </Tooltip>
        <Tooltip title={item?.path ?? ''}>
          <Typography variant="body2" noWrap sx={{ minWidth: 0, flexShrink: 1 }}>
            {item ? item.name : 'No sample selected'}
          </Typography>
        </Tooltip>
        {view === 'spectrogram' && spec.data ? (
          <Tooltip title={`${spec.data.detail} — estimate only.`}>
            <Typography variant="caption" sx={{ color: toneColor(wordTone(spec.data.quality, spec.data.suspicious)) }}>
              {spec.data.quality}
            </Typography>
          </Tooltip>
        ) : null}
        {sel && !hideEditing ? (
          <>
            <Typography variant="caption">sel {((sel.end - sel.start) * duration).toFixed(2)}s</Typography>
            <Tooltip title={trimTip('Save the selection as a new WAV file')}>
              <span>
                <Button size="small" disabled={busy || !wav} onClick={() => setPendingTrim(false)}>
                  Save selection
                </Button>
              </span>
            </Tooltip>
            <Tooltip title={trimTip('Overwrite this file with the selection (destructive)')}>
              <span>
                <Button size="small" color="warning" disabled={busy || !wav} onClick={() => setPendingTrim(true)}>
                  Trim in place
                </Button>
              </span>
            </Tooltip>
          </>
        ) : null}
        <Box sx={{ flex: 1 }} />
        {duration > 0 ? (
          <Typography variant="caption" sx={{ fontFamily: '"Roboto Mono", monospace' }}>
            {(progress * duration).toFixed(2)} / {duration.toFixed(2)}s
          </Typography>
        ) : null}
      </Box>
      <canvas
        ref={canvas}
        data-testid="player-canvas"
        style={{ width: '100%', height: CANVAS_HEIGHT, display: 'block', cursor: 'pointer', touchAction: 'none' }}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
      />
      <Typography variant="caption" color="text.secondary" sx={{ display: 'block', minHeight: 18 }}>
        {help}
        {error ? (
          <Box component="span" sx={{ color: 'error.main', ml: 1 }}>
            {error}
          </Box>
        ) : null}
      </Typography>
      <Dialog open={pendingTrim !== null} onClose={busy ? undefined : () => setPendingTrim(null)}>
        <DialogTitle>{inPlaceShown ? 'Trim in place?' : 'Save selection as new file'}</DialogTitle>
        <DialogContent>
          <DialogContentText>
            {inPlaceShown ? (
              <>
                This <b>overwrites</b> {item?.name} with just the selected range. The original audio outside the selection is discarded and
                cannot be recovered.
              </>
            ) : (
              <>
                A new WAV containing only the selected range will be written next to {item?.name} (as <i>{trimCopyName(item?.name ?? '')}</i>).
                The original is left untouched.
              </>
            )}
          </DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button disabled={busy} onClick={() => setPendingTrim(null)}>
            Cancel
          </Button>
          <Button disabled={busy} variant="contained" color={inPlaceShown ? 'warning' : 'primary'} onClick={trim}>
            {busy ? 'Working…' : inPlaceShown ? 'Overwrite' : 'Save copy'}
          </Button>
        </DialogActions>
      </Dialog>
      <SpectrogramDialog open={dialogOpen} item={item} onClose={() => setDialogOpen(false)} />
    </Box>
  );
}
