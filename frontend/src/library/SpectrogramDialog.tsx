// The full spectrogram with axes, the dB scale and the bandwidth estimate.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import LinearProgress from '@mui/material/LinearProgress';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { playerApi } from '../api/facades';
import { chipTone, freqLabels, legendStops, mmss, timeAxisStep } from './playerDraw';
import { useSpectrogram } from './spectrogram';
import type { PlayerItem } from './WaveformPlayer';

const IMAGE_H = 460;
const dbMarks = [0, -20, -40, -60, -80, -100, -120];
const clampY = (y: number) => Math.max(0, Math.min(IMAGE_H - 14, y));

export function SpectrogramDialog({ open, item, onClose }: { open: boolean; item: PlayerItem | null; onClose: () => void }) {
  const { data, loading, error } = useSpectrogram(item?.path ?? null, open, 0);
  const chips: string[] = [];
  if (item?.format) chips.push(item.format.toUpperCase());
  if (item?.bitrate) chips.push(`${item.bitrate} kbps`);
  if (data?.sampleRate) chips.push(`${(data.sampleRate / 1000).toFixed(1)} kHz`);
  if (item?.bitDepth) chips.push(`${item.bitDepth}-bit`);
  const tone = data ? chipTone(data.quality, data.suspicious) : 'default';
  const qualityTip = data
    ? `${data.detail} (${data.cutoffHz > 0 ? `${(data.cutoffHz / 1000).toFixed(1)} kHz cutoff` : 'no cutoff detected'}, ${data.dropDb.toFixed(0)} dB drop) — estimate only.`
    : '';
  const ticks = data && data.duration > 0 ? (() => {
    const step = timeAxisStep(data.duration);
    const out: number[] = [];
    for (let t = 0; t <= data.duration + 1e-9; t += step) out.push(t);
    return out;
  })() : [];
  return (
    <Dialog open={open} onClose={onClose} maxWidth="xl" fullWidth>
      <DialogTitle>
        <Tooltip title={item?.path ?? ''}>
          <span>{item?.name ?? 'Spectrogram'}</span>
        </Tooltip>
        <Box sx={{ display: 'flex', gap: 0.5, mt: 0.5, flexWrap: 'wrap' }}>
          {chips.map((c) => (
            <Chip key={c} size="small" label={c} />
          ))}
          {data?.quality ? (
            <Tooltip title={qualityTip}>
              <Chip size="small" variant="outlined" color={tone} label={data.quality} />
            </Tooltip>
          ) : null}
        </Box>
      </DialogTitle>
      <DialogContent>
        {loading ? <LinearProgress sx={{ mb: 1 }} /> : null}
        {error ? <Alert severity="error">{error}</Alert> : null}
        {data?.suspicious ? (
          <Alert severity="warning" sx={{ mb: 1 }}>
            {data.detail}
          </Alert>
        ) : null}
        {data ? (
          <>
            <Box sx={{ display: 'flex', height: IMAGE_H }}>
              <Box sx={{ width: 52, flexShrink: 0, position: 'relative' }}>
                {freqLabels(data.maxFreq).map((n) => (
                  <Typography
                    key={n}
                    variant="caption"
                    sx={{ position: 'absolute', right: 4, top: clampY((1 - (n * 1000) / data.maxFreq) * IMAGE_H - 7), fontSize: 10 }}
                  >
                    {n} kHz
                  </Typography>
                ))}
              </Box>
              <Box sx={{ flex: 1, position: 'relative', minWidth: 0 }}>
                <img
                  src={playerApi.artworkURL(data.imagePath)}
                  alt="Spectrogram"
                  style={{ width: '100%', height: IMAGE_H, imageRendering: 'pixelated', display: 'block' }}
                />
                {data.cutoffHz > 0 && data.sharp ? (
                  <Box
                    sx={{
                      position: 'absolute',
                      left: 0,
                      right: 0,
                      top: (1 - data.cutoffHz / data.maxFreq) * IMAGE_H,
                      borderTop: '1px dashed',
                      borderColor: data.suspicious ? 'error.main' : 'warning.main',
                    }}
                  />
                ) : null}
              </Box>
              <Box sx={{ width: 64, flexShrink: 0, position: 'relative', ml: 1 }}>
                <Box
                  sx={{
                    position: 'absolute',
                    left: 0,
                    top: 0,
                    width: 14,
                    height: IMAGE_H,
                    background: `linear-gradient(to top, ${legendStops.map(([p, c]) => `${c} ${p * 100}%`).join(', ')})`,
                  }}
                />
                {dbMarks.map((v) => (
                  <Typography key={v} variant="caption" sx={{ position: 'absolute', left: 18, top: clampY(data.minDb ? (v / data.minDb) * IMAGE_H : 0), fontSize: 10 }}>
                    {v} dB
                  </Typography>
                ))}
              </Box>
            </Box>
            <Box sx={{ position: 'relative', height: 18, ml: '52px', mr: '72px' }}>
              {ticks.map((t) => (
                <Typography
                  key={t}
                  variant="caption"
                  sx={{ position: 'absolute', left: `${(t / data.duration) * 100}%`, transform: 'translateX(-50%)', fontSize: 10 }}
                >
                  {mmss(t)}
                </Typography>
              ))}
            </Box>
            <Typography variant="body2" sx={{ mt: 1 }}>
              {data.detail}
            </Typography>
            <Typography variant="caption" color="text.secondary">
              A sharp horizontal edge means a lossy encoder discarded everything above it. Treat this as evidence, not proof: variable
              bitrates, sparse arrangements and deliberately filtered material all move the edge.
            </Typography>
          </>
        ) : null}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
