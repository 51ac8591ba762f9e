import { Suspense } from 'react';
import { Route, Routes, useLocation, useNavigate } from 'react-router';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import LinearProgress from '@mui/material/LinearProgress';
import Tooltip from '@mui/material/Tooltip';
import { DRAG_REGION_ATTR, DROP_TARGET_ATTR } from '../shell/runtime';
import { useLibraryMode } from './libraryMode';
import { railEntries, type RailEntry } from './routes';

function RailButton({ entry, selected }: { entry: RailEntry; selected: boolean }) {
  const navigate = useNavigate();
  const Icon = entry.icon;
  return (
    <Tooltip title={entry.label} placement="right">
      <IconButton
        aria-label={entry.label}
        aria-current={selected ? 'page' : undefined}
        data-route={entry.path}
        onClick={() => navigate(entry.path)}
        sx={{
          width: 40,
          height: 40,
          borderRadius: 1.5,
          color: selected ? 'primary.main' : 'text.secondary',
          bgcolor: selected ? 'action.selected' : 'transparent',
          '&:hover': { bgcolor: 'action.hover' },
        }}
      >
        <Icon fontSize="small" />
      </IconButton>
    </Tooltip>
  );
}

/** The rail and the main area around the routed page. */
export function AppFrame() {
  const { pathname } = useLocation();
  const [mode, , known] = useLibraryMode();
  const top = railEntries.slice(0, -1);
  const settings = railEntries[railEntries.length - 1];
  const rootAttrs: Record<string, string> = { [DROP_TARGET_ATTR]: 'true' };
  if (known) rootAttrs['data-library-mode'] = mode;

  return (
    <Box {...rootAttrs} sx={{ display: 'flex', flex: 1, minHeight: 0, height: '100%' }}>
      <Box
        component="nav"
        aria-label="Pages"
        sx={{
          width: 52,
          flexShrink: 0,
          bgcolor: 'background.paper',
          borderRight: 1,
          borderColor: 'divider',
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: '4px',
          pt: '40px',
          pb: '8px',
          overflowY: 'auto',
          overflowX: 'hidden',
        }}
      >
        {top.map((e) => (
          <RailButton key={e.path} entry={e} selected={pathname === e.path} />
        ))}
        <Box sx={{ flex: 1 }} />
        <RailButton entry={settings} selected={pathname === settings.path} />
      </Box>
      <Box component="main" sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
        <Box {...{ [DRAG_REGION_ATTR]: 'true' }} sx={{ height: 40, flexShrink: 0 }} />
        <Box sx={{ flex: 1, minHeight: 0, position: 'relative', overflow: 'hidden' }}>
          <Suspense fallback={<LinearProgress sx={{ height: 2 }} />}>
            <Routes>
              {railEntries.map((e) => {
                const Page = e.page;
                return <Route key={e.path} path={e.path} element={<Page />} />;
              })}
              <Route path="*" element={null} />
            </Routes>
          </Suspense>
        </Box>
      </Box>
    </Box>
  );
}
