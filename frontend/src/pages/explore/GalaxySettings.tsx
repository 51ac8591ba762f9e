// The galaxy's settings panel: the point count, layout, colouring and sizing,
// the legend (which filters by category or key), and the highlighted set.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import FormControl from '@mui/material/FormControl';
import InputLabel from '@mui/material/InputLabel';
import MenuItem from '@mui/material/MenuItem';
import Select from '@mui/material/Select';
import Typography from '@mui/material/Typography';
import type { CategorySlice } from '../../api/records';
import { ColorDot } from '../../library/ColorDot';
import { categoryRgb, colorings, layouts, sizings, type ColorBy, type Layout, type SizeBy } from './galaxyMath';
import { FIFTHS, keyColor, rgbText } from './keys';

export interface GalaxySettingsProps {
  count: number;
  layout: Layout;
  colorBy: ColorBy;
  sizeBy: SizeBy;
  onLayout: (l: Layout) => void;
  onColorBy: (c: ColorBy) => void;
  onSizeBy: (s: SizeBy) => void;
  categories: readonly CategorySlice[];
  activeCategories: ReadonlySet<string>;
  activeKeys: ReadonlySet<string>;
  onToggleCategory: (name: string) => void;
  onToggleKey: (key: string) => void;
  onClearCategories: () => void;
  onClearKeys: () => void;
  highlighted: readonly number[] | null;
  onBrowse: () => void;
  onClearHighlight: () => void;
}

function Choice<T extends string>({ label, value, options, onChange }: { label: string; value: T; options: [T, string][]; onChange: (v: T) => void }) {
  return (
    <FormControl size="small" fullWidth sx={{ mt: 1.5 }}>
      <InputLabel>{label}</InputLabel>
      <Select label={label} value={value} onChange={(e) => onChange(e.target.value as T)}>
        {options.map(([v, l]) => (
          <MenuItem key={v} value={v}>
            {l}
          </MenuItem>
        ))}
      </Select>
    </FormControl>
  );
}

function LegendHead({ title, active, onClear }: { title: string; active: boolean; onClear: () => void }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', mt: 2, mb: 0.5 }}>
      <Typography variant="caption" sx={{ flex: 1, color: 'text.secondary' }}>
        {title}
      </Typography>
      {active ? (
        <Button size="small" sx={{ minWidth: 0, py: 0 }} onClick={onClear}>
          Clear
        </Button>
      ) : null}
    </Box>
  );
}

const gradient = 'linear-gradient(90deg, hsl(220,70%,55%), hsl(150,70%,55%), hsl(30,70%,55%), hsl(0,70%,55%))';

function Legend(p: GalaxySettingsProps) {
  if (p.colorBy === 'category' || p.layout === 'category') {
    const any = p.activeCategories.size > 0;
    return (
      <>
        <LegendHead title="Categories (click to filter)" active={any} onClear={p.onClearCategories} />
        {p.categories.length === 0 ? (
          <Typography variant="caption" color="text.secondary">
            No categories — tag samples to cluster them.
          </Typography>
        ) : (
          <Box sx={{ maxHeight: 320, overflow: 'auto' }}>
            {p.categories.map((c) => {
              const on = p.activeCategories.has(c.name);
              return (
                <Box
                  key={c.name}
                  component="button"
                  aria-pressed={on}
                  onClick={() => p.onToggleCategory(c.name)}
                  sx={{
                    display: 'flex',
                    alignItems: 'center',
                    gap: 1,
                    width: '100%',
                    border: 0,
                    bgcolor: 'transparent',
                    color: 'text.primary',
                    font: 'inherit',
                    fontSize: 12,
                    px: 0.5,
                    py: 0.25,
                    cursor: 'pointer',
                    borderRadius: 0.5,
                    opacity: any && !on ? 0.4 : 1,
                    outline: on ? '1px solid rgba(255,255,255,0.6)' : 'none',
                  }}
                >
                  <ColorDot color={rgbText(categoryRgb(c.name, c.color))} />
                  <Box sx={{ flex: 1, textAlign: 'left', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{c.name}</Box>
                  <Box sx={{ color: 'text.secondary' }}>{c.count.toLocaleString()}</Box>
                </Box>
              );
            })}
          </Box>
        )}
      </>
    );
  }
  if (p.colorBy === 'key' || p.layout === 'harmonic' || p.layout === 'keyBpm') {
    const any = p.activeKeys.size > 0;
    return (
      <>
        <LegendHead title="Key (click to filter)" active={any} onClear={p.onClearKeys} />
        <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5 }}>
          {FIFTHS.map((k) => {
            const on = p.activeKeys.has(k);
            return (
              <Box
                key={k}
                component="button"
                aria-pressed={on}
                onClick={() => p.onToggleKey(k)}
                sx={{
                  border: 0,
                  borderRadius: 1,
                  px: 0.75,
                  py: 0.25,
                  fontSize: 11,
                  cursor: 'pointer',
                  bgcolor: keyColor(k),
                  color: '#000',
                  fontWeight: on ? 700 : 400,
                  outline: on ? '2px solid #fff' : 'none',
                  opacity: any && !on ? 0.4 : 1,
                }}
              >
                {k}
              </Box>
            );
          })}
        </Box>
      </>
    );
  }
  if (p.colorBy === 'loop')
    return (
      <Box sx={{ mt: 2, display: 'grid', gap: 0.5, fontSize: 12 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
          <ColorDot color="#4ecdc4" /> Loop
        </Box>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
          <ColorDot color="#7c9cff" /> One-shot
        </Box>
      </Box>
    );
  if (p.colorBy === 'brightness' || p.colorBy === 'bpm')
    return (
      <Box sx={{ mt: 2 }}>
        <Typography variant="caption" color="text.secondary">
          {p.colorBy === 'bpm' ? 'BPM' : 'Brightness'} (low → high)
        </Typography>
        <Box sx={{ height: 10, borderRadius: 1, background: gradient, mt: 0.5 }} />
      </Box>
    );
  return null;
}

export function GalaxySettings(p: GalaxySettingsProps) {
  return (
    <Box aria-label="Galaxy settings" sx={{ width: 240, flexShrink: 0, overflow: 'auto', borderLeft: 1, borderColor: 'divider', p: 1.5 }}>
      <Typography variant="subtitle2">{p.count.toLocaleString()} samples</Typography>
      <Choice label="Layout" value={p.layout} options={layouts} onChange={p.onLayout} />
      <Choice label="Color by" value={p.colorBy} options={colorings} onChange={p.onColorBy} />
      <Choice label="Size by" value={p.sizeBy} options={sizings} onChange={p.onSizeBy} />
      <Legend {...p} />
      {p.highlighted ? (
        <Box sx={{ mt: 2 }}>
          <Typography variant="body2">{p.highlighted.length.toLocaleString()} selected</Typography>
          <Box sx={{ display: 'flex', gap: 1, mt: 0.5 }}>
            <Button size="small" variant="contained" onClick={p.onBrowse}>
              Browse selection
            </Button>
            <Button size="small" onClick={p.onClearHighlight}>
              Clear
            </Button>
          </Box>
        </Box>
      ) : null}
    </Box>
  );
}
