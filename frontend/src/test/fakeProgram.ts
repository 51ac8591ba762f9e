// A stand-in for the program behind /_call and /_events: handlers per
// "service/method", a record of every call, and a way to broadcast events.
import { vi } from 'vitest';
import { resetEventsForTest } from '../api/transport';

export type Handler = (...args: unknown[]) => unknown;

export interface CallRecord {
  service: string;
  method: string;
  args: unknown[];
}

export class FakeEventSource {
  static instances: FakeEventSource[] = [];
  onmessage: ((ev: MessageEvent) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }
  close() {
    this.closed = true;
  }
}

export function fakeProgram(handlers: Record<string, Handler> = {}) {
  const calls: CallRecord[] = [];
  const fetchFn = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    const m = /^\/_call\/([^/]+)\/([^/]+)$/.exec(url);
    if (!m || init?.method !== 'POST') return new Response('not found', { status: 404 });
    const [service, method] = [decodeURIComponent(m[1]), decodeURIComponent(m[2])];
    const args = JSON.parse(String(init.body)) as unknown[];
    calls.push({ service, method, args });
    const h = handlers[`${service}/${method}`];
    if (!h) return Response.json({ error: `no handler for ${service}/${method}` });
    try {
      const result = await h(...args);
      return Response.json({ result: result === undefined ? null : result });
    } catch (err) {
      return Response.json({ error: err instanceof Error ? err.message : String(err) });
    }
  });
  resetEventsForTest();
  FakeEventSource.instances = [];
  vi.stubGlobal('fetch', fetchFn);
  vi.stubGlobal('EventSource', FakeEventSource);
  return {
    calls,
    handlers,
    fetch: fetchFn,
    /** Broadcasts one event to the page, as the program's stream would. */
    emit(name: string, data: unknown) {
      for (const es of FakeEventSource.instances) {
        if (!es.closed) es.onmessage?.(new MessageEvent('message', { data: JSON.stringify({ name, data }) }));
      }
    },
    last(): CallRecord {
      return calls[calls.length - 1];
    },
  };
}
