// Other music tools' sample folders found in their default places, each
// offered for import with one click.
import { useEffect, useState } from 'react';
import Button from '@mui/material/Button';
import List from '@mui/material/List';
import ListItem from '@mui/material/ListItem';
import ListItemText from '@mui/material/ListItemText';
import Typography from '@mui/material/Typography';
import { useSnackbar } from 'notistack';
import { libraryApi } from '../../api/facades';
import type { ThirdPartyLibrary } from '../../api/records';

export function ThirdPartyLibraries() {
  const { enqueueSnackbar } = useSnackbar();
  const [found, setFound] = useState<ThirdPartyLibrary[]>([]);

  useEffect(() => {
    let live = true;
    libraryApi.detectThirdParty().then(
      (all) => live && setFound(all.filter((l) => l.exists)),
      () => live && setFound([]),
    );
    return () => {
      live = false;
    };
  }, []);

  // The scan of an imported folder reports in the library; a failed import shows nothing here.
  const importFolder = (path: string) =>
    libraryApi.addFolder(path).then(
      () => enqueueSnackbar(`Importing ${path}`, { variant: 'info' }),
      () => {},
    );

  if (found.length === 0) {
    return (
      <Typography variant="body2" color="text.secondary">
        No known sample libraries detected in default locations.
      </Typography>
    );
  }
  return (
    <List dense>
      {found.map((l) => (
        <ListItem
          key={l.path}
          secondaryAction={
            <Button size="small" variant="outlined" onClick={() => importFolder(l.path)}>
              Import
            </Button>
          }
        >
          <ListItemText
            primary={l.name}
            secondary={l.path}
            slotProps={{ secondary: { noWrap: true, title: l.path } }}
            sx={{ pr: 10 }}
          />
        </ListItem>
      ))}
    </List>
  );
}
