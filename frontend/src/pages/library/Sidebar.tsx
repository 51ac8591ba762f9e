// The folder sidebar and the tag and folder-path trees of the samples view.
import { memo, useMemo, useState } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListItemText from '@mui/material/ListItemText';
import Switch from '@mui/material/Switch';
import FormControlLabel from '@mui/material/FormControlLabel';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import AddIcon from '@mui/icons-material/Add';
import ChevronRightIcon from '@mui/icons-material/ChevronRight';
import ExpandMoreIcon from '@mui/icons-material/ExpandMore';
import FolderIcon from '@mui/icons-material/Folder';
import DeleteOutlineIcon from '@mui/icons-material/DeleteOutlined';
import RefreshIcon from '@mui/icons-material/Refresh';
import type { Folder, PathNode, TagNode } from '../../api/records';
import type { FolderSort } from '../../frame/storage';
import { ColorDot, ColorPicker, hashColor } from '../../library/ColorDot';
import { baseName } from '../../library/format';
import { FolderSortMenu } from './FolderSortMenu';
import { pruneTagTree, sortFolders, totalSamples, type TagKind } from './samplesFilter';

export interface FolderSidebarProps {
  folders: readonly Folder[];
  overrides: Readonly<Record<number, string>>;
  selected: number;
  sort: FolderSort;
  onSort: (s: FolderSort) => void;
  onSelect: (id: number) => void;
  onAdd: () => void;
  onRescan: (f: Folder) => void;
  onRemove: (f: Folder) => void;
  onColor: (f: Folder, color: string) => void;
}

export const FolderSidebar = memo(function FolderSidebar(p: FolderSidebarProps) {
  const sorted = useMemo(() => sortFolders(p.folders, p.sort), [p.folders, p.sort]);
  return (
    <Box sx={{ width: 240, flexShrink: 0, borderRight: 1, borderColor: 'divider', display: 'flex', flexDirection: 'column', minHeight: 0 }}>
      <Box sx={{ display: 'flex', gap: 0.5, p: 1, alignItems: 'center' }}>
        <Button fullWidth variant="outlined" size="small" startIcon={<AddIcon />} onClick={p.onAdd}>
          Add Folder
        </Button>
        <FolderSortMenu value={p.sort} onChange={p.onSort} />
      </Box>
      <List dense sx={{ overflow: 'auto', flex: 1, py: 0 }} aria-label="Sample folders">
        <ListItemButton selected={p.selected === 0} onClick={() => p.onSelect(0)}>
          <ListItemText primary="All Samples" secondary={totalSamples(p.folders).toLocaleString()} />
        </ListItemButton>
        {sorted.length === 0 ? (
          <Typography variant="caption" color="text.secondary" sx={{ px: 2 }}>
            No folders yet.
          </Typography>
        ) : null}
        {sorted.map((f) => (
          <ListItemButton key={f.id} selected={p.selected === f.id} onClick={() => p.onSelect(f.id)} sx={{ gap: 1, pr: 0.5 }}>
            <ColorPicker color={p.overrides[f.id] || f.color || hashColor(f.path)} size={10} onChange={(c) => p.onColor(f, c)} />
            <Tooltip title={f.path} placement="right">
              <ListItemText
                primary={baseName(f.path)}
                secondary={f.sampleCount.toLocaleString()}
                slotProps={{ primary: { noWrap: true } }}
                sx={{ minWidth: 0 }}
              />
            </Tooltip>
            <Tooltip title="Rescan this folder">
              <IconButton
                size="small"
                aria-label="Rescan this folder"
                onClick={(e) => {
                  e.stopPropagation();
                  p.onRescan(f);
                }}
              >
                <RefreshIcon sx={{ fontSize: 16 }} />
              </IconButton>
            </Tooltip>
            <Tooltip title="Remove folder">
              <IconButton
                size="small"
                aria-label="Remove folder"
                onClick={(e) => {
                  e.stopPropagation();
                  p.onRemove(f);
                }}
              >
                <DeleteOutlineIcon sx={{ fontSize: 16 }} />
              </IconButton>
            </Tooltip>
          </ListItemButton>
        ))}
      </List>
    </Box>
  );
});

function useExpanded() {
  const [open, setOpen] = useState<Set<string>>(() => new Set());
  const toggle = (id: string) =>
    setOpen((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  return [open, toggle] as const;
}

const nodeSx = (depth: number, active: boolean) => ({
  display: 'flex',
  alignItems: 'center',
  gap: 0.75,
  pl: 0.5 + depth * 1.5,
  pr: 1,
  py: 0.25,
  cursor: 'pointer',
  fontSize: 12,
  fontWeight: active ? 700 : 400,
  bgcolor: active ? 'action.selected' : 'transparent',
  '&:hover': { bgcolor: 'action.hover' },
});

function Expander({ has, open }: { has: boolean; open: boolean }) {
  if (!has) return <Box component="span" sx={{ width: 14, flexShrink: 0 }} />;
  return open ? <ExpandMoreIcon sx={{ fontSize: 14 }} /> : <ChevronRightIcon sx={{ fontSize: 14 }} />;
}

export interface TagTreePanelProps {
  tree: readonly TagNode[];
  tags: readonly string[];
  multi: boolean;
  onMulti: (on: boolean) => void;
  onToggle: (tag: string) => void;
}

export const TagTreePanel = memo(function TagTreePanel({ tree, tags, multi, onMulti, onToggle }: TagTreePanelProps) {
  const [kind, setKind] = useState<TagKind>('all');
  const [open, toggle] = useExpanded();
  const shown = useMemo(() => pruneTagTree(tree, kind), [tree, kind]);
  const render = (nodes: readonly TagNode[], depth: number) =>
    nodes.map((n) => {
      const key = `${n.id}:${n.name}`;
      const has = n.children.length > 0;
      const active = tags.includes(n.name);
      return (
        <Box key={key}>
          <Box
            role="treeitem"
            aria-selected={active}
            sx={nodeSx(depth, active)}
            onClick={() => {
              onToggle(n.name);
              if (has) toggle(key);
            }}
          >
            <Expander has={has} open={open.has(key)} />
            <ColorDot color={n.color || hashColor(n.name)} size={9} />
            <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {n.label || n.name}
            </Box>
            <Box component="span" sx={{ color: 'text.secondary' }}>
              {n.rollupCount}
            </Box>
          </Box>
          {has && open.has(key) ? render(n.children, depth + 1) : null}
        </Box>
      );
    });
  return (
    <Box sx={{ flex: 2, minHeight: 0, display: 'flex', flexDirection: 'column', borderBottom: 1, borderColor: 'divider' }}>
      <Box sx={{ px: 1, pt: 1 }}>
        <Typography variant="subtitle2">Tags</Typography>
        <ToggleButtonGroup
          size="small"
          exclusive
          value={kind}
          onChange={(_e, v: TagKind | null) => v && setKind(v)}
          sx={{ my: 0.5, '& .MuiToggleButton-root': { px: 0.6, py: 0, fontSize: 10, textTransform: 'none' } }}
        >
          {(['all', 'category', 'common', 'auto', 'user'] as const).map((k) => (
            <ToggleButton key={k} value={k}>
              {k[0].toUpperCase() + k.slice(1)}
            </ToggleButton>
          ))}
        </ToggleButtonGroup>
        <FormControlLabel
          control={<Switch size="small" checked={multi} onChange={(e) => onMulti(e.target.checked)} />}
          label={<Typography variant="caption">Multi-select</Typography>}
        />
      </Box>
      <Box role="tree" aria-label="Tags" sx={{ overflow: 'auto', flex: 1 }}>
        {shown.length === 0 ? (
          <Typography variant="caption" color="text.secondary" sx={{ px: 1 }}>
            No matching tags in this folder.
          </Typography>
        ) : (
          render(shown, 0)
        )}
      </Box>
    </Box>
  );
});

export interface PathTreePanelProps {
  tree: readonly PathNode[];
  segments: readonly string[];
  onToggle: (segment: string) => void;
}

export const PathTreePanel = memo(function PathTreePanel({ tree, segments, onToggle }: PathTreePanelProps) {
  const [open, toggle] = useExpanded();
  const render = (nodes: readonly PathNode[], depth: number) =>
    nodes.map((n) => {
      const has = n.children.length > 0;
      const active = segments.includes(n.segment);
      return (
        <Box key={n.subpath}>
          <Box
            role="treeitem"
            aria-selected={active}
            sx={nodeSx(depth, active)}
            onClick={() => {
              onToggle(n.segment);
              if (has) toggle(n.subpath);
            }}
          >
            <Expander has={has} open={open.has(n.subpath)} />
            <FolderIcon sx={{ fontSize: 14, color: 'text.secondary' }} />
            <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {n.segment}
            </Box>
            <Box component="span" sx={{ color: 'text.secondary' }}>
              {n.count}
            </Box>
          </Box>
          {has && open.has(n.subpath) ? render(n.children, depth + 1) : null}
        </Box>
      );
    });
  return (
    <Box sx={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
      <Typography variant="subtitle2" sx={{ px: 1, pt: 1 }}>
        Folders
      </Typography>
      <Box role="tree" aria-label="Folders" sx={{ overflow: 'auto', flex: 1 }}>
        {tree.length === 0 ? (
          <Typography variant="caption" color="text.secondary" sx={{ px: 1, display: 'block' }}>
            No subfolders. Import a folder with nested sample directories.
          </Typography>
        ) : (
          render(tree, 0)
        )}
      </Box>
    </Box>
  );
});
