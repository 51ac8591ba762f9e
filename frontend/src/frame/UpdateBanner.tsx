import { useEffect, useState } from 'react';
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import { useSnackbar } from 'notistack';
import { CheckForUpdate, DownloadAndApply } from '../api/facades';
import type { UpdateInfo } from '../api/records';
import { errorText } from '../api/transport';

export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;

/** Offers a newer release once the update service knows one. */
export function UpdateBanner() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [busy, setBusy] = useState(false);
  const { enqueueSnackbar } = useSnackbar();

  useEffect(() => {
    let live = true;
    const check = () => {
      CheckForUpdate().then(
        (info) => {
          // No update leaves an earlier offer as it is.
          if (live && info) setUpdate(info);
        },
        () => {},
      );
    };
    check();
    const timer = setInterval(check, UPDATE_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  if (!update) return null;

  const apply = async () => {
    setBusy(true);
    try {
      await DownloadAndApply();
    } catch (err) {
      enqueueSnackbar(`Update failed: ${errorText(err)}`, { variant: 'error' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Alert
      severity="info"
      square
      sx={{ borderRadius: 0 }}
      action={
        <Button color="inherit" size="small" disabled={busy} onClick={apply}>
          {busy ? 'Updating…' : 'Update Now'}
        </Button>
      }
    >
      {`MarrowTide ${update.version} is available.`}
    </Alert>
  );
}
