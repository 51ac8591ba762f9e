// The tonality tab: major/minor balance, detection quality, the most common
// keys, the key wheel and the key × tempo grid over the passing points.
import Box from '@mui/material/Box';
import { Cell, Pie, PieChart, Tooltip } from 'recharts';
import type { KeyWheelSlice } from '../../api/records';
import { ColorDot } from '../../library/ColorDot';
import { ChartCard, EmptyChart, tooltipStyle } from './ChartCard';
import { KeyTempoGrid } from './KeyTempoGrid';
import { KeyWheel } from './KeyWheel';
import { camelot, keyColor } from './keys';
import { percent, sampleGridBands, tonalitySummary, type TempoBand, type TonalItem, type TonalitySummary } from './tonalityMath';

export interface LibraryLink {
  key?: string;
  scale?: string;
  bpmMin?: number;
  bpmMax?: number;
  tags?: string[];
  tagMode?: 'any' | 'all';
}

function Balance({ s }: { s: TonalitySummary }) {
  const parts = [
    { name: 'Major', value: s.major, color: '#7c9cff' },
    { name: 'Minor', value: s.minor, color: '#f06292' },
    { name: 'Unkeyed', value: s.unkeyed, color: '#4a4a52' },
  ].filter((p) => p.value > 0);
  return (
    <ChartCard title="Tonality balance">
      <Box sx={{ display: 'flex', justifyContent: 'center' }}>
        <PieChart width={140} height={140}>
          <Pie data={parts} dataKey="value" nameKey="name" innerRadius={38} outerRadius={62} isAnimationActive={false}>
            {parts.map((p) => (
              <Cell key={p.name} fill={p.color} stroke="none" />
            ))}
          </Pie>
          <Tooltip contentStyle={tooltipStyle} />
        </PieChart>
      </Box>
      <Box sx={{ display: 'flex', gap: 1.5, justifyContent: 'center', fontSize: 12 }}>
        {parts.map((p) => (
          <Box key={p.name} sx={{ display: 'flex', alignItems: 'center', gap: 0.5 }}>
            <ColorDot color={p.color} />
            {p.name} <Box component="span" sx={{ color: 'text.secondary' }}>{p.value}</Box>
          </Box>
        ))}
      </Box>
    </ChartCard>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <Box sx={{ display: 'flex', fontSize: 13, py: 0.5 }}>
      <Box sx={{ flex: 1, color: 'text.secondary' }}>{label}</Box>
      <Box sx={{ fontWeight: 600 }}>{value}</Box>
    </Box>
  );
}

function Quality({ s }: { s: TonalitySummary }) {
  return (
    <ChartCard title="Detection quality">
      <Fact label="Keyed" value={`${percent(s.major + s.minor, s.total)}%`} />
      <Fact label="Median tempo" value={s.medianBpm > 0 ? `${Math.round(s.medianBpm)} BPM` : '—'} />
      <Fact label="Mean key confidence" value={s.meanKeyConf !== null ? `${Math.round(s.meanKeyConf * 100)}%` : '—'} />
      <Fact label="Key source" value={s.fromName || s.fromDsp ? `${s.fromName} name · ${s.fromDsp} DSP` : '—'} />
    </ChartCard>
  );
}

function CommonKeys({ s }: { s: TonalitySummary }) {
  const top = s.topKeys[0]?.count ?? 1;
  return (
    <ChartCard title="Most common keys">
      {s.topKeys.length === 0 ? (
        <EmptyChart>No keyed samples yet.</EmptyChart>
      ) : (
        s.topKeys.map((k) => (
          <Box key={`${k.key} ${k.scale}`} sx={{ display: 'flex', alignItems: 'center', fontSize: 12, py: 0.25 }}>
            <Box sx={{ width: 74, flexShrink: 0 }}>{`${k.key} ${k.scale}`}</Box>
            <Box sx={{ width: 34, flexShrink: 0, color: 'text.secondary' }}>{camelot(k.key, k.scale)}</Box>
            <Box sx={{ flex: 1, mr: 1 }}>
              <Box sx={{ height: 12, borderRadius: 0.5, bgcolor: keyColor(k.key), width: `${(k.count / top) * 100}%`, minWidth: 4 }} />
            </Box>
            <Box>{k.count}</Box>
          </Box>
        ))
      )}
    </ChartCard>
  );
}

export interface TonalityProps {
  items: readonly TonalItem[];
  keyWheel: readonly KeyWheelSlice[];
  bands?: readonly TempoBand[];
  gridEmpty?: string;
  onOpen: (link: LibraryLink) => void;
}

export function Tonality({ items, keyWheel, bands = sampleGridBands, gridEmpty = 'No keyed + tempo-detected samples yet.', onOpen }: TonalityProps) {
  const s = tonalitySummary(items);
  return (
    <Box sx={{ p: 2, overflow: 'auto', flex: 1 }}>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(240px, 1fr))', gap: 1.5, mb: 1.5 }}>
        <Balance s={s} />
        <Quality s={s} />
        <CommonKeys s={s} />
      </Box>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(360px, 1fr))', gap: 1.5, alignItems: 'start' }}>
        <ChartCard title="Key wheel">
          <KeyWheel slices={keyWheel} onPick={(key, scale) => onOpen({ key, scale })} />
        </ChartCard>
        <KeyTempoGrid items={items} bands={bands} empty={gridEmpty} onPick={(key, b) => onOpen({ key, bpmMin: b.min, bpmMax: b.max })} />
      </Box>
    </Box>
  );
}
