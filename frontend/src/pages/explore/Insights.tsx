// The insights tab: the tempo distribution, four feature histograms and the
// correlation matrix of six features.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { Bar, BarChart, ResponsiveContainer, Tooltip as ChartTooltip, XAxis, YAxis } from 'recharts';
import type { ExplorePoint, FeatureCorrelation } from '../../api/records';
import { ChartCard, EmptyChart, axisStroke, axisTick, hoverBand, tooltipStyle } from './ChartCard';
import { correlationFeatures, correlationFill, correlationMatrix, featureHistogram, insightBands, tempoHistogram } from './chartsMath';
import type { TempoBand } from './tonalityMath';

const histograms: [keyof Pick<ExplorePoint, 'fBright' | 'fRms' | 'fZcr' | 'fAttack'>, string, string][] = [
  ['fBright', 'Brightness distribution', '#ffb74d'],
  ['fRms', 'Loudness distribution', '#4ecdc4'],
  ['fZcr', 'Noisiness (ZCR) distribution', '#ba68c8'],
  ['fAttack', 'Attack distribution', '#81c784'],
];

function Bars({ data, color, onClick, height = 180, interval }: { data: { label: string; count: number }[]; color: string; onClick?: (i: number) => void; height?: number; interval?: number }) {
  return (
    <ResponsiveContainer width="100%" height={height}>
      <BarChart data={data}>
        <XAxis dataKey="label" tick={{ ...axisTick, fontSize: 9 }} stroke={axisStroke} interval={interval ?? 0} />
        <YAxis tick={axisTick} stroke={axisStroke} allowDecimals={false} />
        <ChartTooltip contentStyle={tooltipStyle} cursor={hoverBand} />
        <Bar dataKey="count" fill={color} isAnimationActive={false} onClick={onClick ? (_d, i) => onClick(i) : undefined} style={onClick ? { cursor: 'pointer' } : undefined} />
      </BarChart>
    </ResponsiveContainer>
  );
}

function Correlations({ list }: { list: readonly FeatureCorrelation[] }) {
  if (list.length === 0) return <EmptyChart>Not enough analyzed samples for feature correlations.</EmptyChart>;
  const m = correlationMatrix(list);
  return (
    <>
      <Box role="grid" aria-label="Feature correlations" sx={{ display: 'grid', gridTemplateColumns: `70px repeat(6, 46px)`, gap: '2px', fontSize: 11 }}>
        <Box />
        {correlationFeatures.map(([, label]) => (
          <Box key={label} sx={{ textAlign: 'center', color: '#888' }}>
            {label}
          </Box>
        ))}
        {correlationFeatures.map(([a, la], i) => (
          <Box key={a} role="row" sx={{ display: 'contents' }}>
            <Box sx={{ color: '#888', textAlign: 'right', pr: 0.5, lineHeight: '30px' }}>{la}</Box>
            {correlationFeatures.map(([b], j) => {
              const r = m[i][j];
              return (
                <Tooltip key={b} title={`${a} vs ${b}: r=${r.toFixed(2)}`} disableInteractive>
                  <Box
                    role="gridcell"
                    sx={{ height: 30, display: 'flex', alignItems: 'center', justifyContent: 'center', borderRadius: 0.5, bgcolor: correlationFill(r), color: Math.abs(r) > 0.5 ? '#fff' : '#ccc' }}
                  >
                    {r.toFixed(2)}
                  </Box>
                </Tooltip>
              );
            })}
          </Box>
        ))}
      </Box>
      <Typography variant="caption" color="text.secondary" component="div" sx={{ mt: 1 }}>
        Pearson correlation across analyzed samples. Blue = positive, pink = negative.
      </Typography>
    </>
  );
}

export interface InsightsProps {
  points: readonly ExplorePoint[];
  correlations: readonly FeatureCorrelation[];
  onTempo: (band: TempoBand) => void;
}

export function Insights({ points, correlations, onTempo }: InsightsProps) {
  const tempo = tempoHistogram(points, insightBands);
  return (
    <Box sx={{ p: 2, overflow: 'auto', flex: 1, display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(320px, 1fr))', gap: 1.5, alignContent: 'start' }}>
      <ChartCard title="Tempo (BPM) distribution">
        <Bars data={tempo} color="#7c9cff" onClick={(i) => onTempo(tempo[i])} />
      </ChartCard>
      {histograms.map(([field, title, color]) => (
        <ChartCard key={field} title={title}>
          <Bars data={featureHistogram(points.map((p) => p[field]))} color={color} interval={1} />
        </ChartCard>
      ))}
      <ChartCard title="Feature correlations">
        <Correlations list={correlations} />
      </ChartCard>
    </Box>
  );
}
