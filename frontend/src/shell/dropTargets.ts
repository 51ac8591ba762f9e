// Marks the drop target under a file drag: the nearest element (or ancestor)
// carrying data-file-drop-target gets the class file-drop-target-active, so a
// drag over the Discover page's zone lights that zone, not the whole window.
import { ACTIVE_CLASS, DRAG_OUT_ENDED, DROP_TARGET_ATTR, pageEventName, runtime } from './runtime';

let dragging = false;
let current: Element | null = null;

function fileDropOn(): boolean {
  return runtime().flags.enableFileDrop !== false;
}

function setCurrent(next: Element | null): void {
  if (next === current) return;
  current?.classList.remove(ACTIVE_CLASS);
  next?.classList.add(ACTIVE_CLASS);
  current = next;
}

function end(): void {
  dragging = false;
  setCurrent(null);
}

function targetAt(x: number, y: number): Element | null {
  const el = document.elementFromPoint(x, y);
  return el ? el.closest(`[${DROP_TARGET_ATTR}]`) : null;
}

function isFileDrag(e: DragEvent): boolean {
  const types = e.dataTransfer?.types;
  return !!types && Array.from(types).includes('Files');
}

let installed = false;

/** Installs the marking hooks into the shell's runtime (keeping any the shell brought) and the page's drag listeners. */
export function installDropTargetMarking(): void {
  if (installed) return;
  installed = true;
  const rt = runtime();
  rt.onDragEnter ??= () => {
    if (fileDropOn()) dragging = true;
  };
  rt.onDragOver ??= (x, y) => {
    if (!dragging || !fileDropOn()) return;
    setCurrent(targetAt(x, y));
  };
  rt.onDragLeave ??= () => end();
  rt.onDrop ??= (x, y) => {
    try {
      rt.handleDrop?.(x, y);
    } finally {
      end();
    }
  };

  window.addEventListener('dragenter', (e) => {
    if (!isFileDrag(e)) return;
    rt.onDragEnter?.();
    rt.onDragOver?.(e.clientX, e.clientY);
  });
  window.addEventListener('dragover', (e) => {
    if (!isFileDrag(e)) return;
    // Keeps the browser from opening the file in place of the page.
    e.preventDefault();
    rt.onDragOver?.(e.clientX, e.clientY);
  });
  window.addEventListener('dragleave', (e) => {
    // Crossing into a child fires a leave too; only leaving the window ends the drag.
    const outside = e.clientX <= 0 || e.clientY <= 0 || e.clientX >= window.innerWidth || e.clientY >= window.innerHeight;
    if (e.relatedTarget === null && outside) rt.onDragLeave?.();
  });
  window.addEventListener('drop', (e) => {
    if (!isFileDrag(e)) return;
    e.preventDefault();
    rt.onDrop?.(e.clientX, e.clientY);
  });
  // The shell raises this when a native drag-out ends; the drag state goes with it.
  window.addEventListener(pageEventName(DRAG_OUT_ENDED), () => end());
}

export function resetDropTargetsForTest(): void {
  end();
}
