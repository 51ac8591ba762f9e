// The search's filters and its ranking weights. The weights are this page's
// own; the Library page's similarity settings stay as they are.
import Box from '@mui/material/Box';
import Divider from '@mui/material/Divider';
import FormControlLabel from '@mui/material/FormControlLabel';
import Slider from '@mui/material/Slider';
import Switch from '@mui/material/Switch';
import Typography from '@mui/material/Typography';
import type { MatchOpts } from '../../api/records';

const pct = (v: number) => `${Math.round(v * 100)}%`;

type WeightKey = 'timbreWeight' | 'rhythmWeight' | 'pitchWeight';
const weights: [WeightKey, string][] = [
  ['timbreWeight', 'Timbre'],
  ['rhythmWeight', 'Rhythm'],
  ['pitchWeight', 'Pitch'],
];

export function MatchOptions({ opts, onChange }: { opts: MatchOpts; onChange: (o: MatchOpts) => void }) {
  const set = (patch: Partial<MatchOpts>) => onChange({ ...opts, ...patch });
  const flag = (label: string, key: 'useKeyFilter' | 'useBpmFilter' | 'useCategoryFilter') => (
    <FormControlLabel
      control={<Switch size="small" checked={opts[key]} onChange={(e) => set({ [key]: e.target.checked })} />}
      label={label}
    />
  );
  return (
    <>
      <Divider />
      <Typography variant="overline">Filter by</Typography>
      {flag('Compatible key (harmonic mixing)', 'useKeyFilter')}
      {flag(`Tempo (±${Math.round(opts.bpmTolerancePct * 100)}%)`, 'useBpmFilter')}
      {opts.useBpmFilter ? (
        <Slider
          size="small"
          aria-label="Tempo tolerance"
          min={0.02}
          max={0.2}
          step={0.01}
          value={opts.bpmTolerancePct}
          valueLabelDisplay="auto"
          valueLabelFormat={pct}
          onChange={(_e, v) => set({ bpmTolerancePct: v as number })}
          sx={{ mx: 1, width: 'auto' }}
        />
      ) : null}
      {opts.target !== 'tracks' ? flag('Same category / tags', 'useCategoryFilter') : null}
      <Divider />
      <Typography variant="overline">Rank by</Typography>
      {weights.map(([key, label]) => (
        <Box key={key} sx={{ px: 1 }}>
          <Typography variant="caption">
            {label} {pct(opts[key])}
          </Typography>
          <Slider
            size="small"
            aria-label={label}
            min={0}
            max={1}
            step={0.05}
            value={opts[key]}
            valueLabelDisplay="auto"
            valueLabelFormat={pct}
            onChange={(_e, v) => set({ [key]: v as number })}
          />
        </Box>
      ))}
    </>
  );
}
