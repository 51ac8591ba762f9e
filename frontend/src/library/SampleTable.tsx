// The virtualised sample list shared by the sample views.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import Box from '@mui/material/Box';
import ListItemIcon from '@mui/material/ListItemIcon';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import StarIcon from '@mui/icons-material/Star';
import StarBorderIcon from '@mui/icons-material/StarBorder';
import type { Folder, Sample } from '../api/records';
import { ColorDot, hashColor } from './ColorDot';
import { extLabel, formatBpm, formatDuration, formatSize, keyLabel, provenanceTip } from './format';
import { useNativeFileDrag } from './nativeDrag';
import type { Modifiers } from './selection';

export const ROW_HEIGHT = 28;
export const OVERSCAN = 10;
/** The table asks for more when the last rendered row is this close to the end. */
export const END_MARGIN = 100;

export type SampleRow = Pick<
  Sample,
  'id' | 'path' | 'folderId' | 'name' | 'ext' | 'size' | 'duration' | 'key' | 'scale' | 'keySource' | 'bpm' | 'bpmSource' | 'favorite' | 'tags'
>;

interface Column {
  id: string;
  header: string;
  width: number;
  align?: 'right';
  sortKey?: string;
}

export const columns: Column[] = [
  { id: 'star', header: '', width: 26 },
  { id: 'dot', header: '', width: 20 },
  { id: 'name', header: 'Name', width: 300, sortKey: 'name' },
  { id: 'tags', header: 'Tags', width: 220 },
  { id: 'duration', header: 'Dur', width: 60, align: 'right', sortKey: 'duration' },
  { id: 'key', header: 'Key', width: 54, sortKey: 'musical_key' },
  { id: 'bpm', header: 'BPM', width: 56, align: 'right', sortKey: 'bpm' },
  { id: 'ext', header: 'Type', width: 52, sortKey: 'ext' },
  { id: 'size', header: 'Size', width: 80, align: 'right', sortKey: 'size' },
];
const MIN_WIDTH = columns.reduce((s, c) => s + c.width, 0);

/** The library dot's colour: the folder's own, else the hash of its path, else of its id. */
export function folderDotColor(folderId: number, folders: readonly Folder[]): string {
  const f = folders.find((x) => x.id === folderId);
  if (!f) return hashColor(String(folderId));
  return f.color || hashColor(f.path);
}

export interface SampleTableProps<R extends SampleRow> {
  rows: readonly R[];
  folders?: readonly Folder[];
  selectedId: number | null;
  multiIds?: readonly number[];
  sortBy?: string;
  sortDir?: string;
  onSelect: (row: R, mods: Modifiers) => void;
  onSort?: (key: string) => void;
  onReveal?: (row: R) => void;
  onCopyPath?: (row: R) => void;
  onToggleFavorite?: (row: R) => void;
  onFindSimilar?: (row: R) => void;
  onEndReached?: () => void;
}

const cell = (c: Column) => ({
  width: c.width,
  minWidth: c.width,
  flexShrink: 0,
  px: 0.5,
  overflow: 'hidden',
  whiteSpace: 'nowrap' as const,
  textOverflow: 'ellipsis',
  textAlign: c.align ?? 'left',
});

// Row texts use the browser's own tooltips: thousands of rows stay light.
function Provenanced({ text, source }: { text: string; source: string }) {
  const tip = text ? provenanceTip(source) : undefined;
  return (
    <span
      title={tip}
      style={
        text && source === 'name'
          ? { textDecoration: 'underline dotted', textDecorationColor: 'rgba(129,199,132,0.7)', textUnderlineOffset: 2 }
          : undefined
      }
    >
      {text}
    </span>
  );
}

interface RowProps<R extends SampleRow> {
  row: R;
  index: number;
  start: number;
  selected: boolean;
  dotColor: string;
  drag: ReturnType<typeof useNativeFileDrag>;
  onSelect: (row: R, mods: Modifiers) => void;
  onToggleFavorite?: (row: R) => void;
  onContext: (row: R, e: MouseEvent) => void;
}

function RowView<R extends SampleRow>({ row, index, start, selected, dotColor, drag, onSelect, onToggleFavorite, onContext }: RowProps<R>) {
  const col = (id: string) => columns.find((c) => c.id === id)!;
  return (
    <Box
      role="row"
      aria-selected={selected}
      data-index={index}
      data-id={row.id}
      onClick={(e) => onSelect(row, { ctrl: e.ctrlKey, meta: e.metaKey, shift: e.shiftKey })}
      onContextMenu={(e) => onContext(row, e)}
      onPointerDown={(e) => drag.onPointerDown(row.id, e)}
      onPointerMove={drag.onPointerMove}
      onPointerUp={drag.onPointerUp}
      onPointerLeave={drag.onPointerLeave}
      // The offset changes per row: inline, so that scrolling adds no style rules.
      style={{ transform: `translateY(${start}px)` }}
      sx={{
        position: 'absolute',
        top: 0,
        left: 0,
        width: '100%',
        height: ROW_HEIGHT,
        display: 'flex',
        alignItems: 'center',
        fontSize: 12,
        cursor: 'default',
        userSelect: 'none',
        bgcolor: selected ? 'action.selected' : index % 2 === 0 ? 'rgba(255,255,255,0.02)' : 'transparent',
        '&:hover': { bgcolor: selected ? 'action.selected' : 'action.hover' },
      }}
    >
      <Box sx={{ ...cell(col('star')), display: 'flex', justifyContent: 'center' }}>
        <Box
            component="span"
            role="button"
            title={row.favorite ? 'Unfavorite' : 'Favorite'}
            aria-label={row.favorite ? 'Unfavorite' : 'Favorite'}
            onClick={(e) => {
              e.stopPropagation();
              onToggleFavorite?.(row);
            }}
            sx={{
              display: 'inline-flex',
              cursor: 'pointer',
              color: row.favorite ? 'warning.main' : 'text.disabled',
              transition: 'transform 80ms',
              '&:hover': { color: 'warning.main', transform: 'scale(1.25)' },
            }}
          >
            {row.favorite ? <StarIcon sx={{ fontSize: 15 }} /> : <StarBorderIcon sx={{ fontSize: 15 }} />}
          </Box>
      </Box>
      <Box sx={{ ...cell(col('dot')), display: 'flex', justifyContent: 'center' }}>
        <span title="Library" style={{ display: 'inline-flex' }}>
          <ColorDot color={dotColor} size={8} />
        </span>
      </Box>
      <Box title={row.path} sx={cell(col('name'))}>
        {row.name}
      </Box>
      <Box sx={{ ...cell(col('tags')), color: 'text.secondary' }}>{row.tags.join(', ')}</Box>
      <Box sx={cell(col('duration'))}>{formatDuration(row.duration)}</Box>
      <Box sx={cell(col('key'))}>
        <Provenanced text={keyLabel(row.key, row.scale)} source={row.keySource} />
      </Box>
      <Box sx={cell(col('bpm'))}>
        <Provenanced text={formatBpm(row.bpm)} source={row.bpmSource} />
      </Box>
      <Box sx={{ ...cell(col('ext')), color: 'text.secondary' }}>{extLabel(row.ext)}</Box>
      <Box sx={{ ...cell(col('size')), color: 'text.secondary' }}>{formatSize(row.size)}</Box>
    </Box>
  );
}

const Row = memo(RowView) as typeof RowView;

function SampleTableView<R extends SampleRow>(props: SampleTableProps<R>) {
  const { rows, folders = [], selectedId, multiIds = [], sortBy, sortDir, onSelect, onSort, onEndReached } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ row: R; x: number; y: number } | null>(null);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    getItemKey: (i) => rows[i]?.id ?? i,
  });
  const items = virtualizer.getVirtualItems();

  const multi = useMemo(() => new Set(multiIds), [multiIds]);
  const selectedIds = useMemo(
    () => (multiIds.length > 0 ? [...multiIds] : selectedId !== null ? [selectedId] : []),
    [multiIds, selectedId],
  );
  const drag = useNativeFileDrag('samples', selectedIds);
  const dotColors = useMemo(() => {
    const m = new Map<number, string>();
    for (const r of rows) if (!m.has(r.folderId)) m.set(r.folderId, folderDotColor(r.folderId, folders));
    return m;
  }, [rows, folders]);

  // Bring the selected row into view, only as far as needed.
  useEffect(() => {
    if (selectedId === null) return;
    const i = rows.findIndex((r) => r.id === selectedId);
    if (i >= 0) virtualizer.scrollToIndex(i, { align: 'auto' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);

  const lastIndex = items.length > 0 ? items[items.length - 1].index : -1;
  const endRef = useRef(onEndReached);
  endRef.current = onEndReached;
  useEffect(() => {
    if (lastIndex >= 0 && lastIndex >= rows.length - END_MARGIN) endRef.current?.();
  }, [lastIndex, rows.length]);

  const onContext = useCallback(
    (row: R, e: MouseEvent) => {
      e.preventDefault();
      onSelect(row, {});
      setMenu({ row, x: e.clientX, y: e.clientY });
    },
    [onSelect],
  );
  const choose = (fn?: (row: R) => void) => () => {
    if (menu) fn?.(menu.row);
    setMenu(null);
  };

  return (
    <Box
      ref={scrollRef}
      role="table"
      aria-label="Samples"
      // Its size comes from the pane: what changes inside never lays out the page around it.
      sx={{ height: '100%', overflow: 'auto', position: 'relative', contain: 'strict' }}
    >
      <Box sx={{ minWidth: MIN_WIDTH }}>
        <Box
          role="row"
          sx={{
            position: 'sticky',
            top: 0,
            zIndex: 1,
            display: 'flex',
            height: ROW_HEIGHT,
            alignItems: 'center',
            bgcolor: 'background.paper',
            fontSize: 12,
            fontWeight: 700,
          }}
        >
          {columns.map((c) => (
            <Box
              key={c.id}
              role="columnheader"
              onClick={c.sortKey && onSort ? () => onSort(c.sortKey!) : undefined}
              sx={{ ...cell(c), cursor: c.sortKey ? 'pointer' : 'default' }}
            >
              {c.header}
              {c.sortKey && c.sortKey === sortBy ? (sortDir === 'desc' ? ' ▼' : ' ▲') : ''}
            </Box>
          ))}
        </Box>
        {rows.length === 0 ? (
          <Typography variant="body2" color="text.secondary" sx={{ p: 2 }}>
            No samples. Add a folder to get started.
          </Typography>
        ) : (
          <Box role="rowgroup" sx={{ position: 'relative', height: virtualizer.getTotalSize() }}>
            {items.map((it) => {
              const row = rows[it.index];
              return (
                <Row
                  key={row.id}
                  row={row}
                  index={it.index}
                  start={it.start}
                  selected={row.id === selectedId || multi.has(row.id)}
                  dotColor={dotColors.get(row.folderId) ?? hashColor(String(row.folderId))}
                  drag={drag}
                  onSelect={onSelect}
                  onToggleFavorite={props.onToggleFavorite}
                  onContext={onContext}
                />
              );
            })}
          </Box>
        )}
      </Box>
      <Menu
        open={menu !== null}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.y, left: menu.x } : undefined}
      >
        <MenuItem dense onClick={choose(props.onToggleFavorite)}>
          <ListItemIcon>{menu?.row.favorite ? <StarIcon fontSize="small" /> : <StarBorderIcon fontSize="small" />}</ListItemIcon>
          {menu?.row.favorite ? 'Unfavorite' : 'Favorite'}
        </MenuItem>
        {props.onFindSimilar ? (
          <MenuItem dense onClick={choose(props.onFindSimilar)}>
            Find Similar
          </MenuItem>
        ) : null}
        {props.onReveal ? (
          <MenuItem dense onClick={choose(props.onReveal)}>
            Reveal in Finder
          </MenuItem>
        ) : null}
        {props.onCopyPath ? (
          <MenuItem dense onClick={choose(props.onCopyPath)}>
            Copy File Path
          </MenuItem>
        ) : null}
      </Menu>
    </Box>
  );
}

export const SampleTable = memo(SampleTableView) as typeof SampleTableView;
