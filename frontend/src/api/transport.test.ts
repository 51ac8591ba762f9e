import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { call, CallError, onEvent } from './transport';

afterEach(() => vi.unstubAllGlobals());

describe('call', () => {
  it('posts the arguments in order as a JSON array and resolves with the result', async () => {
    const p = fakeProgram({ 'library/SetMemo': (id, memo) => ({ id, memo }) });
    await expect(call('library', 'SetMemo', 7, 'kick & snare')).resolves.toEqual({ id: 7, memo: 'kick & snare' });
    expect(p.fetch).toHaveBeenCalledWith('/_call/library/SetMemo', expect.objectContaining({ method: 'POST', body: '[7,"kick & snare"]' }));
  });

  it('rejects with the service error text alone', async () => {
    fakeProgram({
      'library/ImportPaths': () => {
        throw new Error('no importable folders in dropped paths');
      },
    });
    const err = await call('library', 'ImportPaths', []).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(CallError);
    expect(`Import failed: ${err}`).toBe('Import failed: no importable folders in dropped paths');
  });

  it.each([
    ['a refusal', () => new Response('forbidden', { status: 403 }), 'config.Get: HTTP 403 forbidden'],
    ['an unreachable program', () => Promise.reject(new TypeError('Failed to fetch')), 'config.Get: Failed to fetch'],
  ])('rejects on %s with a transport text', async (_name, reply, text) => {
    vi.stubGlobal('fetch', vi.fn(reply));
    await expect(call('config', 'Get')).rejects.toThrow(text);
  });

  it('resolves an absent result as null', async () => {
    fakeProgram({ 'services/CheckForUpdate': () => null });
    await expect(call('services', 'CheckForUpdate')).resolves.toBeNull();
  });
});

describe('onEvent', () => {
  it('hands each subscriber the data of its event only, until it unsubscribes', () => {
    const p = fakeProgram();
    const a = vi.fn();
    const b = vi.fn();
    const offA = onEvent('library:scan-complete', a);
    onEvent('files-dropped', b);
    p.emit('library:scan-complete', null);
    p.emit('files-dropped', { files: ['/x'] });
    offA();
    p.emit('library:scan-complete', null);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledWith({ files: ['/x'] });
  });

  it('keeps delivering to others when one listener throws', () => {
    const p = fakeProgram();
    const after = vi.fn();
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    onEvent('x', () => {
      throw new Error('boom');
    });
    onEvent('x', after);
    p.emit('x', 1);
    expect(after).toHaveBeenCalledWith(1);
    expect(quiet).toHaveBeenCalled();
  });
});
