import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ThemeProvider } from '@mui/material/styles';
import { SnackbarProvider } from 'notistack';
import { SWRConfig } from 'swr';
import { cacheConfig } from '../frame/cache';
import { theme } from '../frame/theme';

/** Renders inside the frame's providers, at the given route, with a fresh data cache. */
export function renderInFrame(ui: ReactNode, route = '/') {
  return render(
    <SWRConfig value={{ ...cacheConfig, provider: () => new Map() }}>
      <MemoryRouter initialEntries={[route]}>
        <ThemeProvider theme={theme}>
          <SnackbarProvider>{ui}</SnackbarProvider>
        </ThemeProvider>
      </MemoryRouter>
    </SWRConfig>,
  );
}
