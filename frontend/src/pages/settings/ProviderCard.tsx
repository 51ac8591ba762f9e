import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import CardContent from '@mui/material/CardContent';
import Chip from '@mui/material/Chip';
import Radio from '@mui/material/Radio';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import type { ProviderInfo } from '../../api/records';
import { keyPlaceholder, providerKeyChip } from './format';

export function KeyChip({ label, ok }: { label: string; ok: boolean }) {
  return ok ? <Chip size="small" color="success" label={label} /> : <Chip size="small" variant="outlined" label={label} />;
}

/** A masked key field with its own Save; the field never shows a stored key. */
export function KeyField({
  placeholder,
  value,
  onChange,
  onSave,
  name,
}: {
  placeholder: string;
  value: string;
  onChange: (v: string) => void;
  onSave: () => void;
  name: string;
}) {
  return (
    <Stack direction="row" spacing={1} sx={{ mt: 1 }}>
      <TextField
        size="small"
        type="password"
        fullWidth
        autoComplete="off"
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        slotProps={{ htmlInput: { 'aria-label': name } }}
      />
      <Button variant="contained" onClick={onSave}>
        Save
      </Button>
    </Stack>
  );
}

/** One language-model provider: active choice, key state, models, and its key or the assistant's sign-in. */
export function ProviderCard({
  p,
  typedKey,
  typedAgentModel,
  onSelect,
  onKeyChange,
  onSaveKey,
  onAgentModelChange,
  onSaveAgentModel,
  signIn,
}: {
  p: ProviderInfo;
  typedKey: string;
  typedAgentModel: string | undefined;
  onSelect: () => void;
  onKeyChange: (v: string) => void;
  onSaveKey: () => void;
  onAgentModelChange: (v: string) => void;
  onSaveAgentModel: () => void;
  signIn: ReactNode;
}) {
  const chip = providerKeyChip(p);
  return (
    <Card variant="outlined" data-provider={p.id}>
      <CardContent>
        <Stack direction="row" spacing={1} sx={{ alignItems: 'center' }}>
          <Radio size="small" checked={p.active} onClick={onSelect} slotProps={{ input: { 'aria-label': p.displayName } }} />
          <Typography variant="subtitle1">{p.displayName}</Typography>
          {p.active && <Chip size="small" color="primary" label="Active" />}
          <KeyChip {...chip} />
        </Stack>
        <Typography variant="caption" color="text.secondary" component="div">
          tagging model: {p.model}
        </Typography>
        <Stack direction="row" spacing={1} sx={{ mt: 1.5, alignItems: 'flex-start' }}>
          <TextField
            size="small"
            fullWidth
            label="Agent model (set / kit generation)"
            placeholder={p.agentModel}
            value={typedAgentModel ?? p.agentModelOverride}
            onChange={(e) => onAgentModelChange(e.target.value)}
            helperText={p.agentModelOverride ? 'custom' : `default: ${p.agentModel}`}
            slotProps={{ inputLabel: { shrink: true } }}
          />
          <Button variant="outlined" onClick={onSaveAgentModel}>
            Save
          </Button>
        </Stack>
        {p.subscriptionAuth ? (
          signIn
        ) : (
          <Box>
            <KeyField
              name={`${p.displayName} API key`}
              placeholder={keyPlaceholder(p, 'API key')}
              value={typedKey}
              onChange={onKeyChange}
              onSave={onSaveKey}
            />
          </Box>
        )}
      </CardContent>
    </Card>
  );
}
