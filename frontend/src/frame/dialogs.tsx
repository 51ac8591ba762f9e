import { useEffect, useState } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogContentText from '@mui/material/DialogContentText';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';

export interface ConfirmConfig {
  title: string;
  message: string;
  confirmLabel?: string;
  onConfirm: () => unknown | Promise<unknown>;
}

/** Asks before a destructive action; stays open when the action fails. */
export function ConfirmDialog({ config, onClose }: { config: ConfirmConfig | null; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!config) return;
    setBusy(true);
    try {
      await config.onConfirm();
      onClose();
    } catch {
      // The action reports its own failure; the dialog stays for another try.
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={config !== null} onClose={busy ? undefined : onClose}>
      <DialogTitle>{config?.title}</DialogTitle>
      <DialogContent>
        <DialogContentText>{config?.message}</DialogContentText>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>
          Cancel
        </Button>
        <Button variant="contained" color="error" onClick={confirm} disabled={busy}>
          {config?.confirmLabel ?? 'Delete'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export interface TextPromptConfig {
  title: string;
  label: string;
  initialValue?: string;
  submitLabel?: string;
  multiline?: boolean;
  allowEmpty?: boolean;
  onSubmit: (text: string) => unknown | Promise<unknown>;
}

/** Asks for one text; single-line texts are trimmed, multi-line ones kept as typed. */
export function TextPromptDialog({ config, onClose }: { config: TextPromptConfig | null; onClose: () => void }) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (config) setText(config.initialValue ?? '');
  }, [config]);

  const value = config?.multiline ? text : text.trim();
  const refused = !config?.allowEmpty && value.trim() === '';

  const submit = async () => {
    if (!config || busy || refused) return;
    setBusy(true);
    try {
      await config.onSubmit(value);
      onClose();
    } catch {
      // Stays open so the text can be changed and sent again.
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={config !== null} onClose={busy ? undefined : onClose} fullWidth maxWidth="sm">
      <DialogTitle>{config?.title}</DialogTitle>
      <DialogContent>
        <TextField
          autoFocus
          fullWidth
          margin="dense"
          label={config?.label}
          value={text}
          multiline={config?.multiline}
          minRows={config?.multiline ? 3 : undefined}
          disabled={busy}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !config?.multiline) {
              e.preventDefault();
              void submit();
            }
          }}
        />
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>
          Cancel
        </Button>
        <Button variant="contained" onClick={submit} disabled={busy || refused}>
          {config?.submitLabel ?? 'Save'}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
