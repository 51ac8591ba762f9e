// The frame of every chart on the Explore page, and the charts' shared look.
import type { ReactNode } from 'react';
import Box from '@mui/material/Box';
import Paper from '@mui/material/Paper';
import Typography from '@mui/material/Typography';

export const tooltipStyle = { background: '#222', border: 'none', fontSize: 12 } as const;
export const hoverBand = { fill: 'rgba(255,255,255,0.05)' } as const;
export const axisTick = { fill: '#888', fontSize: 10 } as const;
export const axisStroke = '#888';

export function ChartCard({ title, right, children, label }: { title: string; right?: ReactNode; children: ReactNode; label?: string }) {
  return (
    <Paper variant="outlined" sx={{ p: 1.5, minWidth: 0 }} aria-label={label ?? title} role="region">
      <Box sx={{ display: 'flex', alignItems: 'baseline', mb: 1 }}>
        <Typography variant="subtitle2" sx={{ flex: 1 }}>
          {title}
        </Typography>
        {right ? (
          <Typography variant="caption" color="text.secondary">
            {right}
          </Typography>
        ) : null}
      </Box>
      {children}
    </Paper>
  );
}

/** A message in place of a chart with nothing to show. */
export function EmptyChart({ children }: { children: ReactNode }) {
  return (
    <Typography variant="body2" color="text.secondary" sx={{ py: 2 }}>
      {children}
    </Typography>
  );
}
