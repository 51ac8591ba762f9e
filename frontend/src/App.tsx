import { BrowserRouter } from 'react-router';
import Box from '@mui/material/Box';
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import { SnackbarProvider } from 'notistack';
import { SWRConfig } from 'swr';
import { AppFrame } from './frame/AppFrame';
import { ErrorBoundary } from './frame/ErrorBoundary';
import { UpdateBanner } from './frame/UpdateBanner';
import { cacheConfig } from './frame/cache';
import { theme } from './frame/theme';

/** The whole page, from the outside in. */
export function App() {
  return (
    <ErrorBoundary>
      <SWRConfig value={cacheConfig}>
        <BrowserRouter>
          <ThemeProvider theme={theme}>
            <CssBaseline />
            <SnackbarProvider maxSnack={4} anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}>
              <Box sx={{ height: '100%', display: 'flex', flexDirection: 'column' }}>
                <UpdateBanner />
                <AppFrame />
              </Box>
            </SnackbarProvider>
          </ThemeProvider>
        </BrowserRouter>
      </SWRConfig>
    </ErrorBoundary>
  );
}
