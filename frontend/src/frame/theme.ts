import { createTheme } from '@mui/material/styles';

export const theme = createTheme({
  palette: {
    mode: 'dark',
    background: { default: '#121214', paper: '#1a1a1e' },
    primary: { main: '#7c9cff' },
    secondary: { main: '#4ecdc4' },
    divider: 'rgba(255,255,255,0.08)',
  },
  typography: {
    fontFamily: 'Roboto, system-ui, sans-serif',
    fontSize: 13,
  },
  components: {
    MuiCssBaseline: {
      styleOverrides: {
        body: { userSelect: 'none', WebkitUserSelect: 'none' },
        '.file-drop-target-active': { outline: '2px solid #7c9cff', outlineOffset: '-2px' },
      },
    },
  },
});

export const monoFont = '"Roboto Mono", ui-monospace, monospace';
