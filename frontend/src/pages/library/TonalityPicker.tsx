// Favourites toggle and key/scale picker; the tracks view uses it too.
import { useState } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import FormControl from '@mui/material/FormControl';
import IconButton from '@mui/material/IconButton';
import InputLabel from '@mui/material/InputLabel';
import MenuItem from '@mui/material/MenuItem';
import Popover from '@mui/material/Popover';
import Select from '@mui/material/Select';
import Tooltip from '@mui/material/Tooltip';
import StarIcon from '@mui/icons-material/Star';
import StarBorderIcon from '@mui/icons-material/StarBorder';

export interface TonalityPickerProps {
  keys: readonly string[];
  keyValue: string;
  scale: string;
  favoritesOnly: boolean;
  onChange: (next: { key: string; scale: string; favoritesOnly: boolean }) => void;
}

/** The picker button's text. */
export function tonalityLabel(key: string, scale: string): string {
  if (!key && !scale) return 'Tonality';
  return scale ? `${key || 'Any key'} ${scale}` : key;
}

export function TonalityPicker({ keys, keyValue, scale, favoritesOnly, onChange }: TonalityPickerProps) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const set = (part: Partial<{ key: string; scale: string; favoritesOnly: boolean }>) =>
    onChange({ key: keyValue, scale, favoritesOnly, ...part });
  const any = keyValue !== '' || scale !== '';
  return (
    <>
      <Tooltip title={favoritesOnly ? 'Show all items' : 'Favorites only'}>
        <IconButton
          size="small"
          aria-label={favoritesOnly ? 'Show all items' : 'Show favorites only'}
          onClick={() => set({ favoritesOnly: !favoritesOnly })}
          color={favoritesOnly ? 'warning' : 'default'}
        >
          {favoritesOnly ? <StarIcon fontSize="small" /> : <StarBorderIcon fontSize="small" />}
        </IconButton>
      </Tooltip>
      <Button
        size="small"
        variant={any ? 'contained' : 'outlined'}
        onClick={(e) => setAnchor(e.currentTarget)}
        sx={{ textTransform: 'none' }}
      >
        {tonalityLabel(keyValue, scale)}
      </Button>
      <Popover open={anchor !== null} anchorEl={anchor} onClose={() => setAnchor(null)} anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}>
        <Box sx={{ p: 1.5, minWidth: 190, display: 'flex', flexDirection: 'column', gap: 1.5 }}>
          <FormControl size="small" fullWidth>
            <InputLabel id="tonality-key">Key</InputLabel>
            <Select labelId="tonality-key" label="Key" value={keyValue} displayEmpty onChange={(e) => set({ key: String(e.target.value) })}>
              <MenuItem value="">Any key</MenuItem>
              {keys.map((k) => (
                <MenuItem key={k} value={k}>
                  {k}
                </MenuItem>
              ))}
            </Select>
          </FormControl>
          <FormControl size="small" fullWidth>
            <InputLabel id="tonality-scale">Scale</InputLabel>
            <Select labelId="tonality-scale" label="Scale" value={scale} displayEmpty onChange={(e) => set({ scale: String(e.target.value) })}>
              <MenuItem value="">Any scale</MenuItem>
              <MenuItem value="major">Major</MenuItem>
              <MenuItem value="minor">Minor</MenuItem>
            </Select>
          </FormControl>
          <Button size="small" disabled={!any} onClick={() => set({ key: '', scale: '' })}>
            Clear tonality
          </Button>
        </Box>
      </Popover>
    </>
  );
}
