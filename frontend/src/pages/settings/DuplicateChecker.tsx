// Counts the groups of samples with identical content. The program confirms
// each group by comparing whole files, so a group is never just a shared head.
import { useState } from 'react';
import Button from '@mui/material/Button';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useSnackbar } from 'notistack';
import { libraryApi } from '../../api/facades';
import type { DuplicateGroup } from '../../api/records';

/** The line under the button: groups and the files in them. */
export function duplicateSummary(groups: readonly Pick<DuplicateGroup, 'samples'>[]): string {
  const files = groups.reduce((n, g) => n + g.samples.length, 0);
  return `${groups.length} group(s), ${files} files.`;
}

export function DuplicateChecker() {
  const { enqueueSnackbar } = useSnackbar();
  const [groups, setGroups] = useState<DuplicateGroup[] | null>(null);

  const scan = () =>
    libraryApi.findDuplicates().then(
      (found) => {
        setGroups(found);
        enqueueSnackbar(`${found.length} duplicate group(s) found`, { variant: 'success' });
      },
      () => {},
    );

  return (
    <Stack spacing={1} sx={{ alignItems: 'flex-start' }}>
      <Button size="small" variant="outlined" onClick={scan}>
        Scan for duplicates
      </Button>
      {groups !== null && (
        <Typography variant="body2" data-testid="duplicate-summary">
          {duplicateSummary(groups)}
        </Typography>
      )}
    </Stack>
  );
}
