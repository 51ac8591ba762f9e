import { memo, useState, type MouseEvent } from 'react';
import Box from '@mui/material/Box';
import Popover from '@mui/material/Popover';
import Tooltip from '@mui/material/Tooltip';

export const palette = [
  '#ef5350', '#ec407a', '#ab47bc', '#7e57c2', '#5c6bc0', '#42a5f5', '#29b6f6', '#26c6da',
  '#26a69a', '#66bb6a', '#9ccc65', '#ffca28', '#ffa726', '#ff7043', '#8d6e63', '#78909c',
] as const;

/** The palette colour of a text: a 31-multiplier hash over its UTF-16 units, wrapped to 32 bits. */
export function hashColor(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return palette[Math.abs(h) % palette.length];
}

export interface ColorDotProps {
  color: string;
  size?: number;
  hollow?: boolean;
}

export const ColorDot = memo(function ColorDot({ color, size = 10, hollow = false }: ColorDotProps) {
  return (
    <Box
      component="span"
      data-color={color}
      sx={{
        display: 'inline-block',
        flexShrink: 0,
        width: size,
        height: size,
        borderRadius: '50%',
        boxSizing: 'border-box',
        bgcolor: hollow ? 'transparent' : color,
        border: hollow ? `1.5px solid ${color}` : 'none',
      }}
    />
  );
});

/** A clickable dot that opens the palette; a chosen colour goes to the callback. */
export function ColorPicker({ color, size = 12, onChange }: { color: string; size?: number; onChange: (c: string) => void }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const open = (e: MouseEvent<HTMLElement>) => {
    e.stopPropagation();
    setAnchor(e.currentTarget);
  };
  return (
    <>
      <Tooltip title="Change color">
        <Box
          component="button"
          type="button"
          aria-label="Change color"
          onClick={open}
          onMouseDown={(e) => e.stopPropagation()}
          sx={{ p: 0, m: 0, border: 0, bgcolor: 'transparent', cursor: 'pointer', display: 'inline-flex' }}
        >
          <ColorDot color={color} size={size} />
        </Box>
      </Tooltip>
      <Popover
        open={anchor !== null}
        anchorEl={anchor}
        onClose={() => setAnchor(null)}
        onClick={(e) => e.stopPropagation()}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}
      >
        <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(8, 18px)', gap: '6px', p: 1, maxWidth: 200 }}>
          {palette.map((c) => (
            <Box
              key={c}
              component="button"
              type="button"
              aria-label={c}
              onClick={() => {
                setAnchor(null);
                onChange(c);
              }}
              sx={{
                width: 18,
                height: 18,
                p: 0,
                borderRadius: '50%',
                cursor: 'pointer',
                bgcolor: c,
                border: 0,
                outline: c.toLowerCase() === color.toLowerCase() ? '2px solid #fff' : 'none',
                transition: 'transform 80ms',
                '&:hover': { transform: 'scale(1.15)' },
              }}
            />
          ))}
        </Box>
      </Popover>
    </>
  );
}
