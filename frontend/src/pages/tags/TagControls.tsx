// The row under the search field: the view switch, the list's grouping or the
// cloud's colouring, and how several picked tags combine.
import Box from '@mui/material/Box';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import BarChartIcon from '@mui/icons-material/BarChart';
import CloudIcon from '@mui/icons-material/Cloud';
import ViewListIcon from '@mui/icons-material/ViewList';
import type { Coloring, Grouping, TagMode, View } from './tagRules';

export interface TagControlsProps {
  view: View;
  grouping: Grouping;
  coloring: Coloring;
  tagMode: TagMode;
  onView: (v: View) => void;
  onGrouping: (g: Grouping) => void;
  onColoring: (c: Coloring) => void;
  onTagMode: (m: TagMode) => void;
}

const views: [View, string, typeof CloudIcon][] = [
  ['cloud', 'Tag cloud', CloudIcon],
  ['list', 'Tag list', ViewListIcon],
  ['charts', 'Charts', BarChartIcon],
];

export function TagControls(p: TagControlsProps) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      <ToggleButtonGroup size="small" exclusive value={p.view} onChange={(_e, v: View | null) => v && p.onView(v)} aria-label="View">
        {views.map(([v, tip, Icon]) => (
          <Tooltip key={v} title={tip}>
            <ToggleButton value={v} aria-label={tip}>
              <Icon fontSize="small" />
            </ToggleButton>
          </Tooltip>
        ))}
      </ToggleButtonGroup>
      {p.view === 'list' ? (
        <TextField select size="small" label="Group by" value={p.grouping} onChange={(e) => p.onGrouping(e.target.value as Grouping)} sx={{ minWidth: 120 }}>
          <MenuItem value="group">Dimension</MenuItem>
          <MenuItem value="source">Source</MenuItem>
          <MenuItem value="none">None</MenuItem>
        </TextField>
      ) : null}
      {p.view === 'cloud' ? (
        <TextField select size="small" label="Color by" value={p.coloring} onChange={(e) => p.onColoring(e.target.value as Coloring)} sx={{ minWidth: 120 }}>
          <MenuItem value="dimension">Dimension</MenuItem>
          <MenuItem value="source">Source</MenuItem>
        </TextField>
      ) : null}
      <Tooltip title="How multiple tags combine">
        <ToggleButtonGroup
          size="small"
          exclusive
          value={p.tagMode}
          onChange={(_e, v: TagMode | null) => v && p.onTagMode(v)}
          aria-label="Tag mode"
          sx={{ ml: 'auto' }}
        >
          <ToggleButton value="all">AND</ToggleButton>
          <ToggleButton value="any">OR</ToggleButton>
        </ToggleButtonGroup>
      </Tooltip>
    </Box>
  );
}
