// The page side of the window shell. The shell's page runtime
// (/_shell/runtime.js, loaded by index.html before the page script, and
// injected by the window itself) defines window.mtShell:
//
//   mtShell.mode                  "window" or "browser"
//   mtShell.flags.enableFileDrop  false switches file drop off
//   mtShell.dropTargetAt(x, y)    data-* attributes of the nearest marked drop
//                                 target at the point (the window asks at a drop)
//   mtShell.raise(name, detail)   raises the page event "mt:" + name on window
//
// The page adds the drag hooks the shell did not bring: onDragEnter,
// onDragOver(x, y), onDragLeave, onDrop(x, y) (after the shell's own
// handleDrop, when it has one). Drop targets carry data-file-drop-target; the
// strip by which the window is dragged carries data-mt-drag-region.

export const DEFAULT_EVENT_PREFIX = 'mt:';
export const DRAG_OUT_ENDED = 'file-drag-out-ended';

export const DRAG_REGION_ATTR = 'data-mt-drag-region';
export const DROP_TARGET_ATTR = 'data-file-drop-target';
export const ACTIVE_CLASS = 'file-drop-target-active';

export interface ShellRuntime {
  mode?: string;
  eventPrefix?: string;
  flags: { enableFileDrop?: boolean };
  dropTargetAt?: (x: number, y: number) => Record<string, string>;
  raise?: (name: string, detail: unknown) => void;
  handleDrop?: (x: number, y: number) => void;
  onDragEnter?: () => void;
  onDragOver?: (x: number, y: number) => void;
  onDragLeave?: () => void;
  onDrop?: (x: number, y: number) => void;
}

declare global {
  interface Window {
    mtShell?: ShellRuntime;
  }
}

/** The shell's runtime object, made here with the same shape when the page runs without one. */
export function runtime(): ShellRuntime {
  const rt = (window.mtShell ??= { flags: {} });
  rt.flags ??= {};
  rt.eventPrefix ??= DEFAULT_EVENT_PREFIX;
  rt.raise ??= (name, detail) => window.dispatchEvent(new CustomEvent(rt.eventPrefix + name, { detail }));
  return rt;
}

/** The name of a shell page event as raised on window ("mt:file-drag-out-ended"). */
export function pageEventName(name: string): string {
  return runtime().eventPrefix + name;
}
