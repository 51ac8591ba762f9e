// The taxonomy tab: a treemap of categories and sub-categories over the
// passing points, and the top tags of each taxonomy dimension.
import Box from '@mui/material/Box';
import { Bar, BarChart, ResponsiveContainer, Tooltip, Treemap, XAxis, YAxis, type TreemapNode } from 'recharts';
import type { ExplorePoint, TagStats } from '../../api/records';
import { ColorDot } from '../../library/ColorDot';
import { queryKeys, useQuery } from '../../frame/cache';
import { ChartCard, EmptyChart, axisStroke, axisTick, hoverBand, tooltipStyle } from './ChartCard';
import { dimensionTags, dimensions, taxonomyTree } from './chartsMath';

function Tile(props: TreemapNode) {
  const { x, y, width, height, depth, name } = props;
  if (depth < 1) return <g />;
  const color = String(props.color ?? '#607d8b');
  const top = depth === 1;
  return (
    <g data-tile={name}>
      <rect x={x} y={y} width={width} height={height} fill={color} fillOpacity={top ? 0.85 : 0.55} stroke="#0c0c10" strokeWidth={top ? 2 : 1} style={{ cursor: 'pointer' }} />
      {width > 40 && height > 18 ? (
        <text x={x + 4} y={y + 13} fontSize={11} fontWeight={700} fill="#0c0c10" pointerEvents="none">
          {name}
        </text>
      ) : null}
    </g>
  );
}

export function Taxonomy({ points, onTag }: { points: readonly ExplorePoint[]; onTag: (tag: string) => void }) {
  const { data: stats } = useQuery<TagStats>(queryKeys.sampleTagStats());
  const tree = taxonomyTree(points);
  return (
    <Box sx={{ p: 2, overflow: 'auto', flex: 1 }}>
      <ChartCard title="Instrument taxonomy (category → sub-category)">
        {tree.length === 0 ? (
          <EmptyChart>No categorized samples yet.</EmptyChart>
        ) : (
          <ResponsiveContainer width="100%" height={260}>
            <Treemap
              data={tree as never}
              dataKey="size"
              nameKey="name"
              content={Tile}
              isAnimationActive={false}
              onClick={(n: TreemapNode) => onTag(String(n.category ?? n.name))}
            />
          </ResponsiveContainer>
        )}
      </ChartCard>
      <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(280px, 1fr))', gap: 1.5, mt: 1.5 }}>
        {dimensions.map((d) => {
          const tags = stats ? dimensionTags(stats, d) : [];
          const n = stats?.groupSamples[d.name] ?? 0;
          return (
            <ChartCard
              key={d.name}
              label={d.label}
              title={d.label}
              right={
                <Box component="span" sx={{ display: 'inline-flex', alignItems: 'center', gap: 0.5 }}>
                  <ColorDot color={d.color} /> {`${n} samples`}
                </Box>
              }
            >
              {tags.length === 0 ? (
                <EmptyChart>{`No ${d.label.toLowerCase()} tags yet.`}</EmptyChart>
              ) : (
                <ResponsiveContainer width="100%" height={Math.max(120, 22 * tags.length)}>
                  <BarChart data={tags} layout="vertical">
                    <XAxis type="number" tick={axisTick} stroke={axisStroke} allowDecimals={false} />
                    <YAxis type="category" dataKey="name" width={92} tick={axisTick} stroke={axisStroke} />
                    <Tooltip contentStyle={tooltipStyle} cursor={hoverBand} />
                    <Bar dataKey="count" fill={d.color} isAnimationActive={false} onClick={(e) => onTag(String((e as { name?: string }).name ?? ''))} style={{ cursor: 'pointer' }} />
                  </BarChart>
                </ResponsiveContainer>
              )}
            </ChartCard>
          );
        })}
      </Box>
    </Box>
  );
}
