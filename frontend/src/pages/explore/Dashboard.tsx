// The dashboard tab: the whole library's statistics as cards and three charts.
import Box from '@mui/material/Box';
import Paper from '@mui/material/Paper';
import Typography from '@mui/material/Typography';
import { Bar, BarChart, Cell, Legend, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import type { LibraryStats } from '../../api/records';
import { queryKeys, useQuery } from '../../frame/cache';
import { ChartCard, axisStroke, axisTick, hoverBand, tooltipStyle } from './ChartCard';
import { chartPalette, dashboardCards, topFolders } from './chartsMath';

export function Dashboard() {
  const { data: stats } = useQuery<LibraryStats>(queryKeys.sampleLibraryStats());
  if (!stats)
    return (
      <Typography variant="body2" color="text.secondary" sx={{ p: 2 }}>
        Loading library statistics…
      </Typography>
    );
  const folders = topFolders(stats.perFolder);
  return (
    <Box sx={{ p: 2, overflow: 'auto', flex: 1 }}>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(160px, 1fr))', gap: 1.5, mb: 2 }}>
        {dashboardCards(stats).map((c) => (
          <Paper key={c.caption} variant="outlined" sx={{ p: 1.5 }} data-card={c.caption}>
            <Typography sx={{ fontSize: 24, fontWeight: 700 }}>{c.value}</Typography>
            <Typography variant="body2">{c.caption}</Typography>
            {c.hint ? (
              <Typography variant="caption" color="text.secondary">
                {c.hint}
              </Typography>
            ) : null}
          </Paper>
        ))}
      </Box>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(300px, 1fr))', gap: 1.5 }}>
        <ChartCard title="Formats">
          <ResponsiveContainer width="100%" height={220}>
            <PieChart>
              <Pie data={stats.formats} dataKey="count" nameKey="label" innerRadius={45} outerRadius={80} paddingAngle={2} isAnimationActive={false}>
                {stats.formats.map((b, i) => (
                  <Cell key={b.label} fill={chartPalette[i % chartPalette.length]} stroke="none" />
                ))}
              </Pie>
              <Tooltip contentStyle={tooltipStyle} />
              <Legend wrapperStyle={{ fontSize: 11 }} />
            </PieChart>
          </ResponsiveContainer>
        </ChartCard>
        <ChartCard title="Sample rates">
          <ResponsiveContainer width="100%" height={220}>
            <BarChart data={stats.sampleRates}>
              <XAxis dataKey="label" tick={axisTick} stroke={axisStroke} />
              <YAxis tick={axisTick} stroke={axisStroke} allowDecimals={false} />
              <Tooltip contentStyle={tooltipStyle} cursor={hoverBand} />
              <Bar dataKey="count" fill="#4ecdc4" isAnimationActive={false} />
            </BarChart>
          </ResponsiveContainer>
        </ChartCard>
        <ChartCard title="Samples per folder (top 12)">
          <ResponsiveContainer width="100%" height={Math.max(160, folders.length * 24)}>
            <BarChart data={folders} layout="vertical">
              <XAxis type="number" tick={axisTick} stroke={axisStroke} allowDecimals={false} />
              <YAxis type="category" dataKey="label" tick={axisTick} stroke={axisStroke} width={110} />
              <Tooltip contentStyle={tooltipStyle} cursor={hoverBand} />
              <Bar dataKey="count" fill="#7c9cff" isAnimationActive={false} />
            </BarChart>
          </ResponsiveContainer>
        </ChartCard>
      </Box>
    </Box>
  );
}
