import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import type { ClaudeAuthStatus, FileInfo } from '../../api/records';
import { formatDate, formatSize } from './format';

const INSTALL_SCRIPT = 'curl -fsSL https://claude.ai/install.sh | bash';
const MISSING = '#f5a623';

function Code({ children }: { children: string }) {
  return (
    <Box component="code" sx={{ fontFamily: 'Roboto Mono, monospace', fontSize: '0.85em' }}>
      {children}
    </Box>
  );
}

function FileLine({ label, file, missing }: { label: string; file: FileInfo; missing: string }) {
  return (
    <div>
      {label}{' '}
      {file.exists ? (
        [formatSize(file.size), formatDate(file.modified), file.mode].join(' · ')
      ) : (
        <Box component="span" sx={{ color: MISSING }}>
          {missing}
        </Box>
      )}
    </div>
  );
}

/** The command-line assistant's sign-in state, with its three actions. */
export function ClaudeAuthPanel({
  auth,
  onRefresh,
  onLogin,
  onReveal,
}: {
  auth: ClaudeAuthStatus;
  onRefresh: () => void;
  onLogin: () => void;
  onReveal: () => void;
}) {
  const found = auth.binaryPath !== '';
  return (
    <Box sx={{ mt: 2, pl: 2, borderLeft: 1, borderColor: 'divider' }} data-testid="claude-auth">
      <Typography variant="subtitle2" gutterBottom>
        Local authentication
      </Typography>
      {!found && (
        <Alert severity="warning" sx={{ mb: 1 }}>
          The <Code>claude</Code> binary was not found. Install it with{' '}
          <Code>npm install -g @anthropic-ai/claude-code</Code> or via <Code>{INSTALL_SCRIPT}</Code>, then click
          Refresh.
        </Alert>
      )}
      {found && !auth.authenticated && (
        <Alert severity="info" sx={{ mb: 1 }}>
          The CLI is installed but not signed in. Run <Code>claude login</Code> to complete the subscription OAuth flow,
          then Refresh.
        </Alert>
      )}
      {found && auth.authenticated && (
        <Alert severity="success" sx={{ mb: 1 }}>
          Claude subscription detected &amp; loaded — MarrowTide will use your local Claude session for AI tagging (no
          API key needed).
        </Alert>
      )}
      <Box sx={{ fontFamily: 'Roboto Mono, monospace', fontSize: 12, mb: 1 }}>
        {found && (
          <div>
            binary: {auth.binaryPath}
            {auth.binaryVersion ? ` (${auth.binaryVersion})` : ''}
          </div>
        )}
        {auth.versionError && (
          <div>
            version probe error:{' '}
            <Box component="span" sx={{ color: 'warning.main' }}>
              {auth.versionError}
            </Box>
          </div>
        )}
        <div>auth status: {auth.loggedIn ? 'signed in' : 'not signed in'}</div>
        <FileLine label="~/.claude.json:" file={auth.configFile} missing="missing" />
        <FileLine label="~/.claude/.credentials.json:" file={auth.credentialsFile} missing="missing — run `claude login`" />
      </Box>
      <Stack direction="row" spacing={1}>
        <Button size="small" variant="outlined" onClick={onRefresh}>
          Refresh
        </Button>
        <Button size="small" variant="outlined" disabled={!found} onClick={onLogin}>
          Run claude login
        </Button>
        <Button size="small" variant="outlined" onClick={onReveal}>
          Reveal in Finder
        </Button>
      </Stack>
    </Box>
  );
}
