// The folder-sort menu of the library sidebars.
import { useState } from 'react';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import SortIcon from '@mui/icons-material/Sort';
import { folderSorts, type FolderSort } from '../../frame/storage';
import { folderSortLabels } from './samplesFilter';

export function FolderSortMenu({ value, onChange }: { value: FolderSort; onChange: (s: FolderSort) => void }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <Tooltip title={`Sort folders: ${folderSortLabels[value]}`}>
        <IconButton size="small" aria-label="Sort folders" onClick={(e) => setAnchor(e.currentTarget)}>
          <SortIcon fontSize="small" />
        </IconButton>
      </Tooltip>
      <Menu open={anchor !== null} anchorEl={anchor} onClose={() => setAnchor(null)}>
        {folderSorts.map((s) => (
          <MenuItem
            key={s}
            dense
            selected={s === value}
            onClick={() => {
              setAnchor(null);
              onChange(s);
            }}
          >
            {folderSortLabels[s]}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
