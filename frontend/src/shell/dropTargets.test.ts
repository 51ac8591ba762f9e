import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installDropTargetMarking, resetDropTargetsForTest } from './dropTargets';
import { ACTIVE_CLASS, runtime } from './runtime';

// A page root marked as a drop target, with the Discover zone inside it.
function page() {
  document.body.innerHTML = `
    <div id="root" data-file-drop-target="true" data-library-mode="samples">
      <div id="list"><span id="row">row</span></div>
      <div id="zone" data-file-drop-target="true" data-drop-zone="discover"><b id="inner">drop here</b></div>
    </div>`;
  return (id: string) => document.getElementById(id)!;
}

let under: Element | null = null;

beforeAll(() => {
  // jsdom does no layout: the element "at the point" is whatever the test says.
  document.elementFromPoint = () => under;
  window.mtShell = { flags: { enableFileDrop: true } };
  installDropTargetMarking();
});
beforeEach(() => {
  resetDropTargetsForTest();
  runtime().flags.enableFileDrop = true;
  runtime().handleDrop = undefined;
});
afterEach(() => {
  document.body.innerHTML = '';
});

function fileDrag(type: string, x = 10, y = 10) {
  const ev = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
  Object.assign(ev, { clientX: x, clientY: y, dataTransfer: { types: ['Files'] }, relatedTarget: null });
  window.dispatchEvent(ev);
  return ev;
}

const marked = () => Array.from(document.querySelectorAll(`.${ACTIVE_CLASS}`)).map((e) => e.id);

describe('drop-target marking', () => {
  it('marks the nearest marked ancestor under the pointer and moves with it', () => {
    const $ = page();
    under = $('row');
    fileDrag('dragenter');
    expect(marked()).toEqual(['root']);
    under = $('inner');
    fileDrag('dragover');
    expect(marked()).toEqual(['zone']);
    under = null;
    fileDrag('dragover');
    expect(marked()).toEqual([]);
  });

  it('clears the mark when the drag leaves the window', () => {
    const $ = page();
    under = $('row');
    fileDrag('dragenter');
    fileDrag('dragleave', 0, 0);
    expect(marked()).toEqual([]);
    // Without a drag in progress nothing is marked.
    fileDrag('dragover');
    expect(marked()).toEqual([]);
  });

  it('runs the shell drop handler and ends the drag even when the handler fails', () => {
    const $ = page();
    const handler = vi.fn(() => {
      throw new Error('shell gone');
    });
    runtime().handleDrop = handler;
    under = $('inner');
    fileDrag('dragenter', 5, 6);
    expect(() => runtime().onDrop!(5, 6)).toThrow('shell gone');
    expect(handler).toHaveBeenCalledWith(5, 6);
    expect(marked()).toEqual([]);
  });

  it('prevents the browser from opening a dropped file', () => {
    const $ = page();
    under = $('row');
    fileDrag('dragenter');
    expect(fileDrag('dragover').defaultPrevented).toBe(true);
    expect(fileDrag('drop').defaultPrevented).toBe(true);
    expect(marked()).toEqual([]);
  });

  it('marks nothing while the shell switches file drop off', () => {
    const $ = page();
    runtime().flags.enableFileDrop = false;
    under = $('row');
    fileDrag('dragenter');
    expect(marked()).toEqual([]);
  });

  it('ends the drag when the shell reports the end of a drag-out', () => {
    const $ = page();
    const seen = vi.fn();
    window.addEventListener('mt:file-drag-out-ended', (e) => seen((e as CustomEvent).detail));
    under = $('row');
    fileDrag('dragenter');
    runtime().raise!('file-drag-out-ended', { performed: true });
    expect(seen).toHaveBeenCalledWith({ performed: true });
    expect(marked()).toEqual([]);
    fileDrag('dragover');
    expect(marked()).toEqual([]);
  });

  it('ignores drags that carry no files', () => {
    const $ = page();
    under = $('row');
    const ev = new Event('dragenter', { bubbles: true }) as DragEvent;
    Object.assign(ev, { clientX: 1, clientY: 1, dataTransfer: { types: ['text/plain'] } });
    window.dispatchEvent(ev);
    expect(marked()).toEqual([]);
  });
});

describe('installing into the shell runtime', () => {
  it('keeps hooks the shell brought', async () => {
    vi.resetModules();
    const own = vi.fn();
    window.mtShell = { flags: {}, onDragEnter: own };
    const fresh = await import('./dropTargets');
    fresh.installDropTargetMarking();
    expect(window.mtShell.onDragEnter).toBe(own);
    expect(typeof window.mtShell.onDragOver).toBe('function');
  });
});
