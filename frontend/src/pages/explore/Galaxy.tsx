// The 3-D view of the galaxy: pointer hover with a tooltip, click to select,
// Shift + drag to box-select, and a press on a point to drag it out as a file.
// The scene itself lives in GalaxyScene, outside React state.
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import type { ExplorePoint } from '../../api/records';
import { useNativeFileDrag } from '../../library/nativeDrag';
import { DRAG_OUT_ENDED, pageEventName } from '../../shell/runtime';
import { boxOf, categoryOf, categoryRgb, isTinyBox, pickNearest, pointsInBox, type Box as Rect } from './galaxyMath';
import { GalaxyScene, type CategoryLabel } from './galaxyScene';
import { keyColor, rgbText } from './keys';
import { createRenderer } from './renderer';

const DRAG_THRESHOLD = 4;

export interface GalaxyProps {
  points: readonly ExplorePoint[];
  positions: Float32Array;
  colors: Float32Array;
  sizes: Float32Array;
  labels: readonly CategoryLabel[];
  selectedId: number | null;
  onSelect: (p: ExplorePoint) => void;
  /** The ids inside a box selection; null clears the highlighted set. */
  onBox: (ids: number[] | null) => void;
}

interface Hover {
  index: number;
  x: number;
  y: number;
}

interface Press {
  id: number;
  x: number;
  y: number;
  moved: boolean;
}

export function Galaxy({ points, positions, colors, sizes, labels, selectedId, onSelect, onBox }: GalaxyProps) {
  const host = useRef<HTMLDivElement>(null);
  const scene = useRef<GalaxyScene | null>(null);
  const [noWebGL, setNoWebGL] = useState(false);
  const [hover, setHover] = useState<Hover | null>(null);
  const [shift, setShift] = useState(false);
  const [box, setBox] = useState<{ ax: number; ay: number; bx: number; by: number } | null>(null);
  const press = useRef<Press | null>(null);
  const drag = useNativeFileDrag('samples', []);
  const latest = useRef({ points, onSelect, onBox });
  latest.current = { points, onSelect, onBox };

  useEffect(() => {
    const el = host.current;
    const renderer = el ? createRenderer() : null;
    if (!el || !renderer) {
      setNoWebGL(true);
      return undefined;
    }
    const s = new GalaxyScene(el, renderer);
    scene.current = s;
    return () => {
      scene.current = null;
      s.dispose();
    };
  }, []);

  useEffect(() => {
    scene.current?.setPoints(positions, colors, sizes);
    setHover(null);
    scene.current?.setHovered(-1);
  }, [positions, colors, sizes]);

  useEffect(() => scene.current?.setLabels(labels), [labels]);

  useEffect(() => {
    scene.current?.setSelected(selectedId === null ? -1 : points.findIndex((p) => p.id === selectedId));
  }, [selectedId, points, positions]);

  // Shift switches to box selection; orbiting is off meanwhile.
  useEffect(() => {
    const down = (e: KeyboardEvent) => e.key === 'Shift' && setShift(true);
    const up = (e: KeyboardEvent) => e.key === 'Shift' && setShift(false);
    const blur = () => setShift(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, []);
  useEffect(() => scene.current?.setOrbit(!shift && !press.current), [shift]);

  // The shell's drag-out-ended notice also ends a press.
  useEffect(() => {
    const ended = () => {
      press.current = null;
      scene.current?.setOrbit(true);
    };
    const name = pageEventName(DRAG_OUT_ENDED);
    window.addEventListener(name, ended);
    return () => window.removeEventListener(name, ended);
  }, []);

  const local = (e: PointerEvent) => {
    const r = host.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  const hoverAt = (x: number, y: number) => {
    const s = scene.current;
    if (!s) return;
    const pr = s.project();
    const index = pickNearest(pr, x, y, (i, w) => s.pickRadius(i, w));
    s.setHovered(index);
    setHover(index < 0 ? null : { index, x, y });
  };

  // Runs in the capture phase, before the orbit controls see the press.
  const onPointerDownCapture = (e: PointerEvent) => {
    const { x, y } = local(e);
    if (shift || e.shiftKey) {
      scene.current?.setOrbit(false);
      // Keep the box's moves and release even when the pointer leaves the view.
      host.current?.setPointerCapture?.(e.pointerId);
      setBox({ ax: x, ay: y, bx: x, by: y });
      return;
    }
    if (e.button !== 0 || !hover) return;
    const p = points[hover.index];
    if (!p) return;
    press.current = { id: p.id, x: e.clientX, y: e.clientY, moved: false };
    scene.current?.setOrbit(false);
    drag.onPointerDown(p.id, e);
  };

  const onPointerMove = (e: PointerEvent) => {
    const { x, y } = local(e);
    if (box) {
      setBox({ ...box, bx: x, by: y });
      return;
    }
    const pr = press.current;
    if (pr) {
      if (Math.abs(e.clientX - pr.x) > DRAG_THRESHOLD || Math.abs(e.clientY - pr.y) > DRAG_THRESHOLD) pr.moved = true;
      drag.onPointerMove(e);
      return;
    }
    hoverAt(x, y);
  };

  const onPointerUp = () => {
    if (box) {
      const rect: Rect = boxOf(box.ax, box.ay, box.bx, box.by);
      setBox(null);
      scene.current?.setOrbit(!shift);
      const s = scene.current;
      if (isTinyBox(rect) || !s) {
        latest.current.onBox(null);
        return;
      }
      const ids = pointsInBox(s.project(), rect).map((i) => latest.current.points[i].id);
      latest.current.onBox(ids.length ? ids : null);
      return;
    }
    const pr = press.current;
    if (!pr) return;
    press.current = null;
    scene.current?.setOrbit(!shift);
    drag.onPointerUp();
    const p = latest.current.points.find((q) => q.id === pr.id);
    if (!pr.moved && p) latest.current.onSelect(p);
  };

  const onPointerLeave = () => {
    if (press.current || box) return;
    setHover(null);
    scene.current?.setHovered(-1);
  };

  const hovered = hover ? points[hover.index] : undefined;
  const rect = box ? boxOf(box.ax, box.ay, box.bx, box.by) : null;
  return (
    <Box
      ref={host}
      aria-label="Galaxy"
      data-testid="galaxy-view"
      onPointerDownCapture={onPointerDownCapture}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerLeave={onPointerLeave}
      sx={{
        position: 'relative',
        flex: 1,
        minWidth: 0,
        overflow: 'hidden',
        bgcolor: '#0c0c10',
        cursor: shift ? 'crosshair' : hovered ? 'pointer' : 'grab',
        '& canvas': { display: 'block' },
      }}
    >
      {noWebGL ? (
        <Typography variant="body2" color="text.secondary" sx={{ p: 2 }}>
          The galaxy needs WebGL, which this window does not offer.
        </Typography>
      ) : null}
      {rect ? (
        <Box
          data-testid="galaxy-box"
          sx={{
            position: 'absolute',
            left: rect.x0,
            top: rect.y0,
            width: rect.x1 - rect.x0,
            height: rect.y1 - rect.y0,
            border: '1px solid #7c9cff',
            bgcolor: 'rgba(124,156,255,0.12)',
            pointerEvents: 'none',
          }}
        />
      ) : null}
      {hovered && hover ? <PointTooltip p={hovered} x={hover.x} y={hover.y} /> : null}
      <Typography
        variant="caption"
        sx={{ position: 'absolute', left: 8, bottom: 6, color: '#888', pointerEvents: 'none', userSelect: 'none' }}
      >
        drag to orbit · scroll to zoom · hold Shift + drag to box-select
      </Typography>
    </Box>
  );
}

const dotted = { textDecoration: 'underline dotted' } as const;

function PointTooltip({ p, x, y }: { p: ExplorePoint; x: number; y: number }) {
  const category = categoryOf(p);
  return (
    <Box
      role="tooltip"
      sx={{
        position: 'absolute',
        left: x + 12,
        top: y,
        bgcolor: 'rgba(20,20,26,0.95)',
        border: 1,
        borderColor: 'divider',
        borderRadius: 1,
        px: 1,
        py: 0.5,
        fontSize: 12,
        pointerEvents: 'none',
        maxWidth: 280,
        zIndex: 2,
      }}
    >
      <Box sx={{ fontWeight: 700, wordBreak: 'break-all' }}>{p.name}</Box>
      <Box sx={{ color: rgbText(categoryRgb(category, p.categoryColor)) }}>{category}</Box>
      <Box>
        {p.key ? (
          <span
            style={{ color: keyColor(p.key), ...(p.keySource === 'name' ? dotted : {}) }}
            title={p.keySource === 'name' ? 'Key from filename' : 'Key detected by analysis'}
          >
            {p.key}
            {p.scale ? ` ${p.scale}` : ''}
          </span>
        ) : (
          'key —'
        )}
        {p.bpm ? (
          <>
            {' · '}
            <span
              style={p.bpmSource === 'name' ? dotted : undefined}
              title={p.bpmSource === 'name' ? 'BPM from filename' : 'BPM detected by analysis'}
            >
              {Math.round(p.bpm)} BPM
            </span>
          </>
        ) : null}
        {p.isLoop ? ' · loop' : ''}
      </Box>
    </Box>
  );
}
