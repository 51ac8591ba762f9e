// The key × tempo grid: how many items of each key fall in each tempo band.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import { ChartCard, EmptyChart } from './ChartCard';
import { FIFTHS, keyColor } from './keys';
import { keyTempoGrid, type TempoBand, type TonalItem } from './tonalityMath';

export interface KeyTempoGridProps {
  items: readonly Pick<TonalItem, 'key' | 'bpm'>[];
  bands: readonly TempoBand[];
  empty: string;
  onPick: (key: string, band: TempoBand) => void;
}

export function KeyTempoGrid({ items, bands, empty, onPick }: KeyTempoGridProps) {
  const [hover, setHover] = useState('');
  const { cells, max } = keyTempoGrid(items, bands);
  const text = (k: number, b: number) => `${FIFTHS[k]} · ${bands[b].label} BPM · ${cells[k][b]}`;
  return (
    <ChartCard title="Key × tempo" right={max > 0 ? hover || 'click a cell to browse' : undefined}>
      {max === 0 ? (
        <EmptyChart>{empty}</EmptyChart>
      ) : (
        <Box role="grid" aria-label="Key × tempo" sx={{ display: 'grid', gridTemplateColumns: `48px repeat(${bands.length}, 34px)`, gap: '2px', fontSize: 10 }}>
          <Box />
          {bands.map((b) => (
            <Box key={b.label} sx={{ textAlign: 'center', color: '#888' }}>
              {b.label}
            </Box>
          ))}
          {FIFTHS.map((key, k) => (
            <Box key={key} role="row" sx={{ display: 'contents' }}>
              <Box sx={{ textAlign: 'right', pr: 0.5, color: '#ccc', lineHeight: '22px' }}>{key}</Box>
              {bands.map((band, b) => {
                const c = cells[k][b];
                return (
                  <Tooltip key={band.label} title={c > 0 ? text(k, b) : ''} disableInteractive>
                    <Box
                      role="gridcell"
                      aria-label={text(k, b)}
                      onMouseEnter={() => setHover(text(k, b))}
                      onMouseLeave={() => setHover('')}
                      onClick={() => c > 0 && onPick(key, band)}
                      sx={{
                        position: 'relative',
                        height: 22,
                        borderRadius: 0.5,
                        color: '#000',
                        fontWeight: 700,
                        fontSize: 9,
                        display: 'flex',
                        alignItems: 'center',
                        justifyContent: 'center',
                        cursor: c > 0 ? 'pointer' : 'default',
                        outline: c > 0 ? 'none' : '1px solid rgba(255,255,255,0.04)',
                      }}
                    >
                      {c > 0 ? (
                        <Box sx={{ position: 'absolute', inset: 0, borderRadius: 0.5, bgcolor: keyColor(key), opacity: 0.15 + (0.85 * c) / max }} />
                      ) : null}
                      <Box component="span" sx={{ position: 'relative' }}>
                        {c > 0 ? c : ''}
                      </Box>
                    </Box>
                  </Tooltip>
                );
              })}
            </Box>
          ))}
        </Box>
      )}
    </ChartCard>
  );
}
