// The key wheel: majors on the outer ring, minors on the inner, on the circle
// of fifths with Camelot codes; hovering dims the keys that do not mix well.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import type { KeyWheelSlice } from '../../api/records';
import { EmptyChart } from './ChartCard';
import { camelot, compatibleCodes, keyColor } from './keys';
import { rimCodes, wedgeAngles, wedgePath, wheelKeys } from './tonalityMath';

const C = 210;

interface Wedge {
  key: string;
  scale: 'major' | 'minor';
  count: number;
  code: string;
  path: string;
  opacity: number;
}

export function KeyWheel({ slices, onPick }: { slices: readonly KeyWheelSlice[]; onPick: (key: string, scale: 'major' | 'minor') => void }) {
  const [hover, setHover] = useState<Wedge | null>(null);
  const { keys, max, empty } = wheelKeys(slices);
  if (empty) return <EmptyChart>No keyed samples yet. Analyze your library to populate the key wheel.</EmptyChart>;
  const wedges: Wedge[] = [];
  keys.forEach((k, i) => {
    const [a0, a1] = wedgeAngles(i);
    if (k.major > 0)
      wedges.push({ key: k.key, scale: 'major', count: k.major, code: camelot(k.key, 'major'), opacity: 0.9, path: wedgePath(C, C, 96, 96 + (72 * k.major) / max, a0, a1) });
    if (k.minor > 0)
      wedges.push({ key: k.key, scale: 'minor', count: k.minor, code: camelot(k.key, 'minor'), opacity: 0.5, path: wedgePath(C, C, 30, 30 + (62 * k.minor) / max, a0, a1) });
  });
  const near = hover ? compatibleCodes(hover.code) : null;
  return (
    <Box>
      <Box component="svg" viewBox="0 0 420 420" role="img" aria-label="Key wheel" sx={{ width: '100%', maxWidth: 420, display: 'block', mx: 'auto' }}>
        <circle cx={C} cy={C} r={28} fill="none" stroke="rgba(255,255,255,0.08)" />
        <circle cx={C} cy={C} r={96} fill="none" stroke="rgba(255,255,255,0.08)" />
        {wedges.map((w) => (
          <path
            key={`${w.key}-${w.scale}`}
            d={w.path}
            fill={keyColor(w.key)}
            data-code={w.code}
            opacity={near && !near.has(w.code) ? w.opacity * 0.18 : w.opacity}
            style={{ cursor: 'pointer' }}
            onMouseEnter={() => setHover(w)}
            onMouseLeave={() => setHover(null)}
            onClick={() => onPick(w.key, w.scale)}
          >
            <title>{`${w.key} ${w.scale}: ${w.count}`}</title>
          </path>
        ))}
        {keys.map((k, i) => {
          const [a0, a1] = wedgeAngles(i);
          const mid = (a0 + a1) / 2;
          return (
            <g key={k.key}>
              <text x={C + 182 * Math.cos(mid)} y={C + 182 * Math.sin(mid)} fontSize={12} fill="#ccc" textAnchor="middle" dominantBaseline="middle">
                {k.key}
              </text>
              <text x={C + 200 * Math.cos(mid)} y={C + 200 * Math.sin(mid)} fontSize={9} fill="#7c7c8a" textAnchor="middle" dominantBaseline="middle">
                {rimCodes(k.key)}
              </text>
            </g>
          );
        })}
        {hover ? (
          <>
            <text x={C} y={C - 16} fontSize={11} fill="#888" textAnchor="middle">{`${hover.key} ${hover.scale}`}</text>
            <text x={C} y={C + 2} fontSize={14} fontWeight={700} fill="#fff" textAnchor="middle">
              {hover.count}
            </text>
            <text x={C} y={C + 18} fontSize={11} fill="#7c9cff" textAnchor="middle">
              {hover.code}
            </text>
          </>
        ) : (
          <>
            <text x={C} y={C - 4} fontSize={11} fill="#888" textAnchor="middle">
              circle of
            </text>
            <text x={C} y={C + 10} fontSize={11} fill="#888" textAnchor="middle">
              fifths
            </text>
          </>
        )}
      </Box>
      <Typography variant="caption" color="text.secondary" component="div" sx={{ textAlign: 'center' }}>
        Outer ring = major · inner ring = minor · outer labels = Camelot (major/minor)
        <br />
        Hover a key to highlight harmonically compatible keys · click a wedge to browse it
      </Typography>
    </Box>
  );
}
