import { Component, type ErrorInfo, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { monoFont } from './theme';

interface State {
  error: Error | null;
}

/** Replaces the whole application with the error and a "Retry" when drawing throws. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] uncaught render error:', error, info.componentStack);
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    // Plain styles: the theme may be what failed.
    return (
      <Box role="alert" sx={{ p: 3, height: '100%', overflow: 'auto', color: '#fff', bgcolor: '#121214', fontFamily: 'Roboto, system-ui, sans-serif' }}>
        <Typography variant="h5" sx={{ color: '#f44336', mb: 2 }}>
          Something went wrong
        </Typography>
        <Box component="pre" sx={{ fontFamily: monoFont, whiteSpace: 'pre-wrap', m: 0, mb: 1 }}>
          {error.message}
        </Box>
        <Box component="pre" sx={{ fontFamily: monoFont, fontSize: 11, opacity: 0.6, whiteSpace: 'pre-wrap', m: 0, mb: 2 }}>
          {error.stack}
        </Box>
        <Button variant="outlined" onClick={() => this.setState({ error: null })}>
          Retry
        </Button>
      </Box>
    );
  }
}
