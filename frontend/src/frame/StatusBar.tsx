import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';

export interface StatusBarProps {
  shown: number;
  total?: number;
  detail?: string;
}

const fmt = (n: number) => n.toLocaleString();

/** The count line at the bottom of a list. */
export function statusText(shown: number, total?: number): string {
  let text = `Showing ${fmt(shown)}`;
  if (total !== undefined && total > 0 && total !== shown) text += ` of ${fmt(total)}`;
  return text;
}

export function StatusBar({ shown, total, detail }: StatusBarProps) {
  return (
    <Box
      sx={{
        display: 'flex',
        alignItems: 'center',
        gap: 2,
        px: 1.5,
        py: 0.5,
        borderTop: 1,
        borderColor: 'divider',
        bgcolor: 'background.paper',
        minHeight: 24,
      }}
    >
      <Typography variant="caption" sx={{ flexShrink: 0 }}>
        {statusText(shown, total)}
      </Typography>
      {detail ? (
        <Tooltip title={detail}>
          <Typography
            variant="caption"
            color="text.secondary"
            sx={{ ml: 'auto', minWidth: 0, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}
          >
            {detail}
          </Typography>
        </Tooltip>
      ) : null}
    </Box>
  );
}
