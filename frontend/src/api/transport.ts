// The page's only road to the program: bound calls as POST /_call/<Service>/<Method>
// with the arguments as a JSON array, and the services' broadcasts as one
// Server-Sent Events stream at /_events. Both ride on the session cookie that
// /_boot set, so no token ever appears in page code.

/** A bound method's failure; its message is the service's error text as sent. */
export class CallError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CallError';
  }
  // Pages build notices as "<action> failed: " + error, so the text alone.
  override toString(): string {
    return this.message;
  }
}

/** The text of any rejection, for notices: a CallError's own text, else the message. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}

/**
 * Calls one bound method with its arguments in order and resolves with the
 * decoded result as sent (null for an absent result, undefined when the
 * reply carries none). Rejects with a
 * CallError holding the service's error text, or a short transport text when
 * the program refused or could not be reached.
 */
export async function call<T = unknown>(service: string, method: string, ...args: unknown[]): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`/_call/${encodeURIComponent(service)}/${encodeURIComponent(method)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      credentials: 'same-origin',
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw new CallError(`${service}.${method}: ${errorText(err)}`);
  }
  let body: unknown = undefined;
  const text = await response.text();
  if (text !== '') {
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
  }
  if (body !== null && typeof body === 'object' && 'error' in body) {
    const e = (body as { error: unknown }).error;
    if (typeof e === 'string' && e !== '') throw new CallError(e);
    if (e !== null && e !== undefined && e !== '') throw new CallError(String(e));
  }
  if (!response.ok) {
    throw new CallError(`${service}.${method}: HTTP ${response.status}${text && body === undefined ? ` ${text.trim()}` : ''}`);
  }
  if (body !== null && typeof body === 'object' && 'result' in body) {
    return (body as { result: unknown }).result as T;
  }
  return undefined as T;
}

/** One application event as the program broadcasts it. */
export interface AppEventMessage {
  name: string;
  data: unknown;
}

type Listener = (data: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
let source: EventSource | null = null;

function dispatch(msg: AppEventMessage): void {
  const set = listeners.get(msg.name);
  if (!set) return;
  // A copy, so that a listener ending its own subscription does not disturb the walk.
  for (const fn of [...set]) {
    try {
      fn(msg.data);
    } catch (err) {
      console.error(`[events] listener of ${msg.name} failed:`, err);
    }
  }
}

/**
 * Opens the event stream now rather than at the first subscription, so that
 * the stream is up before the pages mount (the page calls it at start).
 */
export function startEvents(): void {
  ensureSource();
}

function ensureSource(): void {
  if (source !== null || typeof EventSource === 'undefined') return;
  source = new EventSource('/_events', { withCredentials: true });
  source.onmessage = (ev: MessageEvent) => {
    let msg: unknown;
    try {
      msg = JSON.parse(String(ev.data));
    } catch {
      return;
    }
    if (msg !== null && typeof msg === 'object' && typeof (msg as AppEventMessage).name === 'string') {
      dispatch(msg as AppEventMessage);
    }
  };
  // EventSource reconnects on its own after a dropped stream.
}

/**
 * Subscribes to the application event of that name; the callback gets the
 * event's data as broadcast. Returns the function that ends the subscription.
 */
export function onEvent(name: string, callback: (data: unknown) => void): () => void {
  ensureSource();
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  // Each subscription is its own entry, even for the same callback twice.
  const entry: Listener = (data) => callback(data);
  set.add(entry);
  return () => {
    const s = listeners.get(name);
    if (!s) return;
    s.delete(entry);
    if (s.size === 0) listeners.delete(name);
  };
}

/** For tests: drops the stream so the next subscription opens a fresh one. */
export function resetEventsForTest(): void {
  source?.close();
  source = null;
  listeners.clear();
}
