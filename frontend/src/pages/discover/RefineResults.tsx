// Narrows the results to items carrying the picked tags.
import Autocomplete, { createFilterOptions } from '@mui/material/Autocomplete';
import Divider from '@mui/material/Divider';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import type { RefineMode } from './rules';

const filterOptions = createFilterOptions<string>({ limit: 200 });

export interface RefineResultsProps {
  options: string[];
  picked: string[];
  mode: RefineMode;
  shown: number;
  total: number;
  onPick: (tags: string[]) => void;
  onMode: (mode: RefineMode) => void;
}

export function RefineResults({ options, picked, mode, shown, total, onPick, onMode }: RefineResultsProps) {
  return (
    <>
      <Divider />
      <Typography variant="overline">Refine results</Typography>
      <Autocomplete
        multiple
        size="small"
        options={options}
        value={picked}
        filterOptions={filterOptions}
        onChange={(_e, v) => onPick(v)}
        renderInput={(params) => <TextField {...params} label="Tags" placeholder="tag" />}
      />
      {picked.length > 1 ? (
        <ToggleButtonGroup size="small" exclusive value={mode} onChange={(_e, v: RefineMode | null) => v && onMode(v)}>
          <ToggleButton value="all">Match all</ToggleButton>
          <ToggleButton value="any">Match any</ToggleButton>
        </ToggleButtonGroup>
      ) : null}
      {picked.length > 0 ? (
        <Typography variant="caption" color="text.secondary">
          {shown} of {total} match
        </Typography>
      ) : null}
    </>
  );
}
