// A plain virtualised list of tracks for the result panes of the Tags and
// Discover pages: favourite star, name with artist and title, key, tempo and
// length, in the order given. It takes no sorting: header clicks do nothing.
import { memo, useEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import Box from '@mui/material/Box';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import StarIcon from '@mui/icons-material/Star';
import StarBorderIcon from '@mui/icons-material/StarBorder';
import type { Track } from '../api/records';
import { formatBpm, formatDuration, keyLabel } from './format';
import { OVERSCAN, ROW_HEIGHT } from './SampleTable';
import type { Modifiers } from './selection';

export type TrackRow = Pick<Track, 'id' | 'path' | 'name' | 'artist' | 'title' | 'key' | 'scale' | 'bpm' | 'duration' | 'favorite'>;

const cols = [
  { id: 'star', header: '', width: 26 },
  { id: 'name', header: 'Track', width: 360 },
  { id: 'key', header: 'Key', width: 54 },
  { id: 'bpm', header: 'BPM', width: 56, align: 'right' as const },
  { id: 'duration', header: 'Time', width: 60, align: 'right' as const },
];

const cell = (c: (typeof cols)[number]) => ({
  width: c.width,
  minWidth: c.width,
  flexShrink: 0,
  px: 0.5,
  overflow: 'hidden',
  whiteSpace: 'nowrap' as const,
  textOverflow: 'ellipsis',
  textAlign: c.align ?? 'left',
});

/** The line a track shows: "artist – title" when both are known, else its file name. */
export function trackLabel(t: Pick<Track, 'name' | 'artist' | 'title'>): string {
  return t.artist && t.title ? `${t.artist} – ${t.title}` : t.name;
}

export interface TrackListProps<R extends TrackRow> {
  rows: readonly R[];
  selectedId: number | null;
  onSelect: (row: R, mods: Modifiers) => void;
  onToggleFavorite?: (row: R) => void;
  /** When given, the context menu offers "Reveal in Finder" and shows the file name. */
  onReveal?: (row: R) => void;
}

function TrackListView<R extends TrackRow>({ rows, selectedId, onSelect, onToggleFavorite, onReveal }: TrackListProps<R>) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ row: R; x: number; y: number } | null>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    getItemKey: (i) => rows[i]?.id ?? i,
  });

  useEffect(() => {
    if (selectedId === null) return;
    const i = rows.findIndex((r) => r.id === selectedId);
    if (i >= 0) virtualizer.scrollToIndex(i, { align: 'auto' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);

  return (
    <Box ref={scrollRef} role="table" aria-label="Tracks" sx={{ height: '100%', overflow: 'auto', position: 'relative', contain: 'strict' }}>
      <Box
        role="row"
        sx={{ position: 'sticky', top: 0, zIndex: 1, display: 'flex', height: ROW_HEIGHT, alignItems: 'center', bgcolor: 'background.paper', fontSize: 12, fontWeight: 700 }}
      >
        {cols.map((c) => (
          <Box key={c.id} role="columnheader" sx={cell(c)}>
            {c.header}
          </Box>
        ))}
      </Box>
      <Box role="rowgroup" sx={{ position: 'relative', height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((it) => {
          const row = rows[it.index];
          return (
            <Box
              key={row.id}
              role="row"
              aria-selected={row.id === selectedId}
              data-id={row.id}
              onClick={(e) => onSelect(row, { ctrl: e.ctrlKey, meta: e.metaKey, shift: e.shiftKey })}
              onContextMenu={
                onReveal
                  ? (e) => {
                      e.preventDefault();
                      setMenu({ row, x: e.clientX, y: e.clientY });
                    }
                  : undefined
              }
              sx={{
                position: 'absolute',
                top: 0,
                left: 0,
                right: 0,
                height: ROW_HEIGHT,
                transform: `translateY(${it.start}px)`,
                display: 'flex',
                alignItems: 'center',
                fontSize: 13,
                cursor: 'default',
                bgcolor: row.id === selectedId ? 'action.selected' : 'transparent',
                '&:hover': { bgcolor: row.id === selectedId ? 'action.selected' : 'action.hover' },
              }}
            >
              <Box
                role="cell"
                aria-label={row.favorite ? 'Unfavorite' : 'Favorite'}
                sx={{ ...cell(cols[0]), cursor: 'pointer', display: 'flex', color: row.favorite ? '#ffb74d' : 'text.disabled' }}
                onClick={(e) => {
                  e.stopPropagation();
                  onToggleFavorite?.(row);
                }}
              >
                {row.favorite ? <StarIcon sx={{ fontSize: 16 }} /> : <StarBorderIcon sx={{ fontSize: 16 }} />}
              </Box>
              <Box role="cell" sx={cell(cols[1])} title={row.path}>
                {trackLabel(row)}
              </Box>
              <Box role="cell" sx={cell(cols[2])}>
                {keyLabel(row.key, row.scale)}
              </Box>
              <Box role="cell" sx={cell(cols[3])}>
                {formatBpm(row.bpm)}
              </Box>
              <Box role="cell" sx={cell(cols[4])}>
                {formatDuration(row.duration)}
              </Box>
            </Box>
          );
        })}
      </Box>
      <Menu
        open={menu !== null}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.y, left: menu.x } : undefined}
      >
        <MenuItem
          dense
          onClick={() => {
            if (menu) onReveal?.(menu.row);
            setMenu(null);
          }}
        >
          Reveal in Finder
        </MenuItem>
        <MenuItem dense disabled>
          {menu?.row.name}
        </MenuItem>
      </Menu>
    </Box>
  );
}

export const TrackList = memo(TrackListView) as typeof TrackListView;
