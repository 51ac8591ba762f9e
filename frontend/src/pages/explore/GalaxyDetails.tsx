// The galaxy's details panel: the inspected sample's facts, favourite star,
// tags, similarity search, reveal and copy, and its memo.
import { useEffect, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import FolderOpenIcon from '@mui/icons-material/FolderOpen';
import StarIcon from '@mui/icons-material/Star';
import StarBorderIcon from '@mui/icons-material/StarBorder';
import type { Sample } from '../../api/records';
import { extLabel } from '../../library/format';
import { camelot, keyColor } from './keys';

export interface GalaxyDetailsProps {
  sample: Sample | null;
  onToggleFavorite: () => void;
  onSimilar: () => void;
  onReveal: () => void;
  onCopyPath: () => void;
  onMemo: (memo: string) => void;
}

const source = (s: string) => (s === 'name' ? ' · from name' : s === 'dsp' ? ' · DSP' : '');
const confidence = (c: number | null) => (c !== null ? ` · ${Math.round(c * 100)}%` : '');

/** The "Key" row: key and scale, Camelot code, confidence and source as known. */
export function keyRowText(s: Pick<Sample, 'key' | 'scale' | 'keyConf' | 'keySource'>): string {
  if (!s.key) return '';
  const code = camelot(s.key, s.scale);
  return `${s.key}${s.scale ? ` ${s.scale}` : ''}${code ? ` (${code})` : ''}${confidence(s.keyConf)}${source(s.keySource)}`;
}

export function bpmRowText(s: Pick<Sample, 'bpm' | 'bpmConf' | 'bpmSource'>): string {
  if (!s.bpm) return '';
  return `${Math.round(s.bpm)}${confidence(s.bpmConf)}${source(s.bpmSource)}`;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', gap: 1, fontSize: 12, py: 0.25 }}>
      <Box sx={{ color: 'text.secondary', flexShrink: 0 }}>{label}</Box>
      <Box sx={{ flex: 1, textAlign: 'right', wordBreak: 'break-word' }}>{children === '' || children === null ? '—' : children}</Box>
    </Box>
  );
}

export function GalaxyDetails({ sample: s, onToggleFavorite, onSimilar, onReveal, onCopyPath, onMemo }: GalaxyDetailsProps) {
  const [memo, setMemo] = useState('');
  useEffect(() => setMemo(s?.memo ?? ''), [s?.id, s?.memo]);
  const box = { width: 240, flexShrink: 0, overflow: 'auto', borderLeft: 1, borderColor: 'divider', p: 1.5 } as const;
  if (!s)
    return (
      <Box sx={box} aria-label="Sample details">
        <Typography variant="body2" color="text.secondary">
          Click a point in the galaxy to inspect a sample.
        </Typography>
      </Box>
    );
  const code = camelot(s.key, s.scale);
  return (
    <Box sx={box} aria-label="Sample details">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5 }}>
        <Tooltip title={s.path}>
          <Typography variant="subtitle2" sx={{ flex: 1, wordBreak: 'break-all' }}>
            {s.name}
          </Typography>
        </Tooltip>
        <Tooltip title={s.favorite ? 'Unfavorite' : 'Favorite'}>
          <IconButton size="small" aria-label={s.favorite ? 'Unfavorite' : 'Favorite'} onClick={onToggleFavorite}>
            {s.favorite ? <StarIcon fontSize="small" color="warning" /> : <StarBorderIcon fontSize="small" />}
          </IconButton>
        </Tooltip>
      </Box>
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, my: 1 }}>
        {s.key ? (
          <Chip
            size="small"
            label={`${s.key}${s.scale ? ` ${s.scale}` : ''}${code ? ` · ${code}` : ''}`}
            sx={{ bgcolor: keyColor(s.key), color: '#000', height: 20, fontSize: 11 }}
          />
        ) : null}
        {s.isLoop !== null ? <Chip size="small" label={s.isLoop ? 'loop' : 'one-shot'} sx={{ height: 20, fontSize: 11 }} /> : null}
      </Box>
      <Row label="Duration">{s.duration !== null ? `${s.duration.toFixed(2)}s` : ''}</Row>
      <Row label="Key">{keyRowText(s)}</Row>
      <Row label="BPM">{bpmRowText(s)}</Row>
      <Row label="Brightness">{s.brightness !== null ? `${Math.round(s.brightness)} Hz` : ''}</Row>
      <Row label="Format">{s.format || extLabel(s.ext).toUpperCase()}</Row>
      <Row label="Sample rate">{s.sampleRate ? `${s.sampleRate} Hz` : ''}</Row>
      <Row label="Bitrate">{s.bitrate ? `${s.bitrate} kbps` : ''}</Row>
      {s.tags.length > 0 ? (
        <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, mt: 1 }}>
          {s.tags.slice(0, 8).map((t) => (
            <Chip key={t} label={t} size="small" variant="outlined" sx={{ height: 20, fontSize: 11 }} />
          ))}
        </Box>
      ) : null}
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5, mt: 1 }}>
        <Button size="small" variant="outlined" onClick={onSimilar}>
          Similar
        </Button>
        <Tooltip title="Reveal in Finder">
          <IconButton size="small" aria-label="Reveal in Finder" onClick={onReveal}>
            <FolderOpenIcon fontSize="small" />
          </IconButton>
        </Tooltip>
        <Tooltip title="Copy path">
          <IconButton size="small" aria-label="Copy path" onClick={onCopyPath}>
            <ContentCopyIcon fontSize="small" />
          </IconButton>
        </Tooltip>
      </Box>
      <TextField
        fullWidth
        multiline
        minRows={2}
        maxRows={5}
        size="small"
        placeholder="Memo…"
        sx={{ mt: 1 }}
        value={memo}
        onChange={(e) => setMemo(e.target.value)}
        onBlur={() => {
          if (memo !== s.memo) onMemo(memo);
        }}
      />
    </Box>
  );
}
