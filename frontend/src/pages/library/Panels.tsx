// The filter and details panels of the samples view.
import { memo, useEffect, useState } from 'react';
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import FormControl from '@mui/material/FormControl';
import IconButton from '@mui/material/IconButton';
import MenuItem from '@mui/material/MenuItem';
import Select from '@mui/material/Select';
import Slider from '@mui/material/Slider';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import StarIcon from '@mui/icons-material/Star';
import StarBorderIcon from '@mui/icons-material/StarBorder';
import type { Sample } from '../../api/records';
import { baseName, dirName, formatSize, keyLabel } from '../../library/format';
import { defaultFilter, shownRange, sliderMax, storedRange, type LoopMode, type MatchMode, type PageFilter } from './samplesFilter';

export interface Facets {
  keys: string[];
  bpmMax: number | null;
  durMax: number | null;
}

function RangeSlider({ caption, value, max, step, onCommit }: {
  caption: (lo: number, hi: number) => string;
  value: [number, number];
  max: number;
  step: number;
  onCommit: (lo: number, hi: number) => void;
}) {
  const [live, setLive] = useState<number[]>(shownRange(value[0], value[1], max));
  useEffect(() => setLive(shownRange(value[0], value[1], max)), [value, max]);
  return (
    <Box>
      <Typography variant="caption">{caption(live[0], live[1])}</Typography>
      <Slider
        size="small"
        min={0}
        max={max}
        step={step}
        value={live}
        onChange={(_e, v) => setLive(v as number[])}
        onChangeCommitted={(_e, v) => {
          const [lo, hi] = storedRange((v as number[])[0], (v as number[])[1], max);
          onCommit(lo, hi);
        }}
      />
    </Box>
  );
}

const fmtNum = (n: number) => String(Math.round(n * 10) / 10);

export interface FilterPanelProps {
  filter: PageFilter;
  facets: Facets | undefined;
  tagNames: readonly string[];
  segments: readonly string[];
  onChange: (f: PageFilter) => void;
}

function MatchSwitch({ value, labels, onChange }: { value: MatchMode; labels: [string, string]; onChange: (m: MatchMode) => void }) {
  return (
    <ToggleButtonGroup size="small" exclusive value={value} onChange={(_e, v: MatchMode | null) => v && onChange(v)} sx={{ mt: 0.5 }}>
      <ToggleButton value="all" sx={{ py: 0, textTransform: 'none' }}>
        {labels[0]}
      </ToggleButton>
      <ToggleButton value="any" sx={{ py: 0, textTransform: 'none' }}>
        {labels[1]}
      </ToggleButton>
    </ToggleButtonGroup>
  );
}

export const FilterPanel = memo(function FilterPanel({ filter: f, facets, tagNames, segments, onChange }: FilterPanelProps) {
  const set = (part: Partial<PageFilter>) => onChange({ ...f, ...part });
  const bpmTop = sliderMax(facets?.bpmMax, 200, 200);
  const durTop = sliderMax(facets?.durMax, 1, 30);
  return (
    <Box
      aria-label="Filters"
      sx={{ width: 240, flexShrink: 0, overflow: 'auto', borderLeft: 1, borderColor: 'divider', p: 1.5, display: 'flex', flexDirection: 'column', gap: 1.5 }}
    >
      <Typography variant="subtitle2">Filters</Typography>
      <Box>
        <Typography variant="caption">Tags</Typography>
        <Autocomplete
          multiple
          size="small"
          options={tagNames as string[]}
          value={f.tags}
          filterOptions={(opts, state) => opts.filter((o) => o.toLowerCase().includes(state.inputValue.toLowerCase())).slice(0, 200)}
          onChange={(_e, v) => set({ tags: v })}
          renderInput={(params) => <TextField {...params} placeholder="tag" />}
        />
        {f.tags.length > 1 ? <MatchSwitch value={f.tagMode} labels={['Match all', 'Match any']} onChange={(m) => set({ tagMode: m })} /> : null}
      </Box>
      <Box>
        <Typography variant="caption">Folder path</Typography>
        <Autocomplete
          multiple
          size="small"
          options={segments as string[]}
          value={f.pathSegments}
          filterOptions={(opts, state) => opts.filter((o) => o.toLowerCase().includes(state.inputValue.toLowerCase())).slice(0, 200)}
          onChange={(_e, v) => set({ pathSegments: v })}
          renderInput={(params) => <TextField {...params} placeholder="folder" />}
        />
        {f.pathSegments.length > 1 ? (
          <MatchSwitch value={f.pathMode} labels={['In all', 'In any']} onChange={(m) => set({ pathMode: m })} />
        ) : null}
      </Box>
      <Box sx={{ display: 'flex', gap: 1 }}>
        <FormControl size="small" fullWidth>
          <Typography variant="caption">Key</Typography>
          <Select value={f.key} displayEmpty onChange={(e) => set({ key: String(e.target.value) })} inputProps={{ 'aria-label': 'Key' }}>
            <MenuItem value="">Any</MenuItem>
            {(facets?.keys ?? []).map((k) => (
              <MenuItem key={k} value={k}>
                {k}
              </MenuItem>
            ))}
          </Select>
        </FormControl>
        <FormControl size="small" fullWidth>
          <Typography variant="caption">Scale</Typography>
          <Select value={f.scale} displayEmpty onChange={(e) => set({ scale: String(e.target.value) })} inputProps={{ 'aria-label': 'Scale' }}>
            <MenuItem value="">Any</MenuItem>
            <MenuItem value="major">Major</MenuItem>
            <MenuItem value="minor">Minor</MenuItem>
          </Select>
        </FormControl>
      </Box>
      <RangeSlider
        caption={(lo, hi) => `BPM: ${fmtNum(lo)}–${fmtNum(hi)}`}
        value={[f.bpmMin, f.bpmMax]}
        max={bpmTop}
        step={1}
        onCommit={(lo, hi) => set({ bpmMin: lo, bpmMax: hi })}
      />
      <RangeSlider
        caption={(lo, hi) => `Duration: ${fmtNum(lo)}–${fmtNum(hi)}s`}
        value={[f.durMin, f.durMax]}
        max={durTop}
        step={0.1}
        onCommit={(lo, hi) => set({ durMin: lo, durMax: hi })}
      />
      <ToggleButtonGroup size="small" exclusive value={f.loopMode} onChange={(_e, v: LoopMode | null) => v && set({ loopMode: v })}>
        <ToggleButton value="all" sx={{ textTransform: 'none' }}>
          All
        </ToggleButton>
        <ToggleButton value="loop" sx={{ textTransform: 'none' }}>
          Loops
        </ToggleButton>
        <ToggleButton value="oneshot" sx={{ textTransform: 'none' }}>
          One-shots
        </ToggleButton>
      </ToggleButtonGroup>
      <ToggleButton
        size="small"
        value="fav"
        selected={f.favoritesOnly}
        onChange={() => set({ favoritesOnly: !f.favoritesOnly })}
        sx={{ textTransform: 'none' }}
      >
        ★ Favorites only
      </ToggleButton>
      <Button size="small" onClick={() => onChange(defaultFilter)}>
        Clear filters
      </Button>
    </Box>
  );
});

const dateTime = (sec: number | null | undefined) => (sec ? new Date(sec * 1000).toLocaleString() : '');

/** The "Format" row: format, then the known audio facts joined by " / ". */
export function formatLine(s: Pick<Sample, 'format' | 'sampleRate' | 'bitDepth' | 'channels'>): string {
  const facts = [
    s.sampleRate ? `${(s.sampleRate / 1000).toFixed(1)}kHz` : '',
    s.bitDepth ? `${s.bitDepth}bit` : '',
    s.channels ? `${s.channels}ch` : '',
  ].filter(Boolean);
  const head = s.format ? s.format.toUpperCase() : '';
  const tail = facts.join(' / ');
  return head && tail ? `${head} — ${tail}` : head || tail;
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  if (children === '' || children === null || children === undefined) return null;
  return (
    <Box sx={{ display: 'flex', gap: 1, fontSize: 12, py: 0.25 }}>
      <Box sx={{ width: 78, flexShrink: 0, textAlign: 'right', color: 'text.secondary' }}>{label}</Box>
      <Box sx={{ fontFamily: '"Roboto Mono", monospace', wordBreak: 'break-all', minWidth: 0 }}>{children}</Box>
    </Box>
  );
}

export interface DetailsPanelProps {
  sample: Sample | null;
  onToggleFavorite: (s: Sample) => void;
  onToggleSegment: (segment: string) => void;
  onMemo: (s: Sample, memo: string) => void;
}

export const DetailsPanel = memo(function DetailsPanel({ sample: s, onToggleFavorite, onToggleSegment, onMemo }: DetailsPanelProps) {
  const [memo, setMemo] = useState('');
  useEffect(() => setMemo(s?.memo ?? ''), [s?.id, s?.memo]);
  const box = { width: 260, flexShrink: 0, overflow: 'auto', borderLeft: 1, borderColor: 'divider', p: 1.5 } as const;
  if (!s)
    return (
      <Box sx={box} aria-label="Details">
        <Typography variant="body2" color="text.secondary">
          Select a sample to see its details.
        </Typography>
      </Box>
    );
  const meta = [s.title, s.artist, s.album, s.year, s.genre, s.label].some(Boolean);
  return (
    <Box sx={box} aria-label="Details">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5, mb: 1 }}>
        <Typography variant="subtitle2" sx={{ flex: 1, wordBreak: 'break-all' }}>
          {s.name}
        </Typography>
        <Tooltip title={s.favorite ? 'Unfavorite' : 'Favorite'}>
          <IconButton size="small" aria-label={s.favorite ? 'Unfavorite' : 'Favorite'} onClick={() => onToggleFavorite(s)}>
            {s.favorite ? <StarIcon fontSize="small" color="warning" /> : <StarBorderIcon fontSize="small" />}
          </IconButton>
        </Tooltip>
      </Box>
      <Row label="Filename">{baseName(s.path)}</Row>
      <Row label="Directory">{dirName(s.path)}</Row>
      <Row label="Folders">
        {s.pathSegments.length > 0 ? (
          <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5 }}>
            {s.pathSegments.map((seg) => (
              <Chip key={seg} label={seg} variant="outlined" size="small" onClick={() => onToggleSegment(seg)} sx={{ height: 20, fontSize: 11 }} />
            ))}
          </Box>
        ) : (
          ''
        )}
      </Row>
      <Row label="Imported">{dateTime(s.analyzedAt ?? s.mtime)}</Row>
      <Row label="Modified">{dateTime(s.mtime)}</Row>
      <Row label="File Size">{formatSize(s.size)}</Row>
      <Row label="Time">{s.duration !== null ? `${s.duration.toFixed(3)} s` : ''}</Row>
      <Row label="Format">{formatLine(s)}</Row>
      <Row label="Bitrate">{s.bitrate ? `${s.bitrate} kbps` : ''}</Row>
      <Divider sx={{ my: 1 }} />
      <Row label="Key">{keyLabel(s.key, s.scale)}</Row>
      <Row label="BPM">{s.bpm ? String(Math.round(s.bpm)) : ''}</Row>
      <Row label="Brightness">{s.brightness !== null ? `${Math.round(s.brightness)} Hz` : ''}</Row>
      <Row label="RMS">{s.rms !== null ? s.rms.toFixed(3) : ''}</Row>
      <Row label="Attack">{s.attack !== null ? `${(s.attack * 1000).toFixed(0)} ms` : ''}</Row>
      <Row label="Loop">{s.isLoop === null ? '' : s.isLoop ? 'loop' : 'one-shot'}</Row>
      {meta ? (
        <>
          <Divider sx={{ my: 1 }} />
          <Row label="Title">{s.title}</Row>
          <Row label="Artist">{s.artist}</Row>
          <Row label="Album">{s.album}</Row>
          <Row label="Year">{s.year}</Row>
          <Row label="Genre">{s.genre}</Row>
          <Row label="Label">{s.label}</Row>
        </>
      ) : null}
      <Divider sx={{ my: 1 }} />
      <Typography variant="caption">Memo</Typography>
      <TextField
        fullWidth
        multiline
        minRows={2}
        maxRows={6}
        size="small"
        placeholder="Notes about this sample…"
        value={memo}
        onChange={(e) => setMemo(e.target.value)}
        onBlur={() => {
          if (memo !== s.memo) onMemo(s, memo);
        }}
      />
    </Box>
  );
});
