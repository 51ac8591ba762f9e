import type { ReactNode } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';

/** The frame's page shell: the page's title over an empty scrolling column, until its content arrives. */
export function EmptyPage({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <Box sx={{ height: '100%', overflow: 'auto', p: 3 }} data-page={title}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, mb: 2 }}>
        <Typography variant="h5" component="h1">
          {title}
        </Typography>
        {children}
      </Box>
    </Box>
  );
}
