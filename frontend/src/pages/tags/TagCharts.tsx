// The charts view: the most used tags, the spread over taxonomy dimensions and
// sources, and the distributions of the picked items.
import type { ReactNode } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { Bar, BarChart, Cell, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import type { Bucket, LibraryMode, TagStats } from '../../api/records';
import { keyColor, keyOfLabel } from '../../library/keyColor';
import { dimensionOf, dimensions } from '../../library/taxonomy';
import { counted, dimensionChartTitle, sourceColor, sourceLabel, sourceOrder, usedTags } from './tagRules';

const TOP_TAGS = 20;
const KEY_BARS = 12;
const axis = { fill: '#aaa', fontSize: 11 };

/** The statistics of the picked items that the selection charts use. */
export interface SelectionStats {
  total: number;
  keys: Bucket[];
  bpm: Bucket[];
  duration: Bucket[];
  energy?: Bucket[];
  loops?: number;
  oneShots?: number;
}

function ChartBox({ title, caption, children }: { title: string; caption?: string; children: ReactNode }) {
  return (
    <Box component="figure" aria-label={title} sx={{ m: 0 }}>
      <Typography variant="caption" color="text.secondary" component="figcaption">
        {title}
      </Typography>
      <Box sx={{ height: 200 }}>
        <ResponsiveContainer width="100%" height="100%">
          {children as never}
        </ResponsiveContainer>
      </Box>
      {caption ? (
        <Typography variant="caption" color="text.secondary">
          {caption}
        </Typography>
      ) : null}
    </Box>
  );
}

function Donut({ title, slices }: { title: string; slices: { name: string; value: number; color: string }[] }) {
  return (
    <ChartBox title={title}>
      <PieChart>
        <Pie data={slices} dataKey="value" nameKey="name" innerRadius={40} outerRadius={70} paddingAngle={2} isAnimationActive={false}>
          {slices.map((s) => (
            <Cell key={s.name} fill={s.color} />
          ))}
        </Pie>
        <Tooltip />
      </PieChart>
    </ChartBox>
  );
}

function Buckets({ title, buckets, color, tilt }: { title: string; buckets: Bucket[]; color: (label: string) => string; tilt?: boolean }) {
  if (!buckets.some((b) => b.count > 0)) return null;
  return (
    <ChartBox title={title}>
      <BarChart data={buckets}>
        <XAxis dataKey="label" tick={axis} angle={tilt ? -30 : 0} textAnchor={tilt ? 'end' : 'middle'} height={tilt ? 44 : 24} />
        <YAxis tick={axis} width={32} allowDecimals={false} />
        <Tooltip />
        <Bar dataKey="count" isAnimationActive={false}>
          {buckets.map((b) => (
            <Cell key={b.label} fill={color(b.label)} />
          ))}
        </Bar>
      </BarChart>
    </ChartBox>
  );
}

export interface TagChartsProps {
  stats: TagStats;
  mode: LibraryMode;
  noun: string;
  selection: SelectionStats | null;
  onToggle: (name: string) => void;
}

export function TagCharts({ stats, mode, noun, selection, onToggle }: TagChartsProps) {
  const top = usedTags(stats.tags).slice(0, TOP_TAGS);
  const hasGroups = Object.keys(stats.groupSamples).length > 0;
  const groupSlices = dimensions
    .map((d) => ({ name: d.label, value: stats.groupSamples[d.name] ?? 0, color: d.color }))
    .filter((s) => s.value > 0);
  const sourceSlices = sourceOrder
    .map((s) => ({ name: sourceLabel(s), value: stats.sourceTotals[s] ?? 0, color: sourceColor(s) }))
    .filter((s) => s.value > 0);
  const fixed = (c: string) => () => c;

  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 2, p: 1 }}>
      <ChartBox title={`Top ${top.length} tags by usage`} caption="Bars colored by taxonomy dimension">
        <BarChart data={top} layout="vertical" margin={{ left: 0, right: 8 }}>
          <XAxis type="number" tick={axis} allowDecimals={false} />
          <YAxis type="category" dataKey="name" width={90} tick={axis} interval={0} />
          <Tooltip />
          <Bar dataKey="count" isAnimationActive={false} cursor="pointer">
            {top.map((t) => (
              <Cell key={t.name} fill={dimensionOf(t.group).color} onClick={() => onToggle(t.name)} />
            ))}
          </Bar>
        </BarChart>
      </ChartBox>
      {hasGroups ? <Donut title={dimensionChartTitle(noun)} slices={groupSlices} /> : null}
      <Donut title="Tag relations by source" slices={sourceSlices} />
      {selection && selection.total > 0 ? (
        <>
          <Typography variant="body2">
            Selection: {counted(selection.total, noun)}
            {mode === 'samples' ? ` · ${selection.loops ?? 0} loop / ${selection.oneShots ?? 0} one-shot` : ''}
          </Typography>
          <Buckets title="BPM distribution" buckets={selection.bpm} color={fixed('#4fc3f7')} tilt />
          <Buckets title="Duration distribution" buckets={selection.duration} color={fixed('#81c784')} />
          {mode === 'tracks' ? <Buckets title="Energy distribution" buckets={selection.energy ?? []} color={fixed('#ffb74d')} /> : null}
          <Buckets title="Key distribution" buckets={selection.keys.slice(0, KEY_BARS)} color={(l) => keyColor(keyOfLabel(l))} />
        </>
      ) : null}
    </Box>
  );
}
