import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import {
  CheckForUpdate,
  configApi,
  kitGenApi,
  kitsApi,
  libraryApi,
  patternsApi,
  playerApi,
  playlistsApi,
  providersApi,
  sampleSelectApi,
  tracksApi,
} from './facades';

afterEach(() => vi.unstubAllGlobals());

/** A program that answers every call with null, for looking at what was sent. */
function echo() {
  const p = fakeProgram();
  p.fetch.mockImplementation(async (input: RequestInfo | URL, init?: RequestInit) => {
    const [, , service, method] = String(input).split('/');
    p.calls.push({ service, method, args: JSON.parse(String(init?.body)) });
    return Response.json({ result: null });
  });
  return p;
}

describe('facade request defaults', () => {
  it('listSamples with only a search sends the list defaults', async () => {
    const p = echo();
    await libraryApi.listSamples({ search: 'kick' });
    expect(p.last()).toEqual({
      service: 'library',
      method: 'ListSamples',
      args: [
        {
          folderId: 0, search: 'kick', limit: 500, offset: 0, sortBy: 'name', sortDir: 'asc', key: '', scale: '',
          keyScales: [], bpmMin: 0, bpmMax: 0, brightnessMin: 0, brightnessMax: 0, durationMin: 0, durationMax: 0,
          loopOnly: false, oneShotOnly: false, favoritesOnly: false, ids: [], tag: '', tags: [], tagMode: 'all',
          pathSegments: [], pathMode: 'all',
        },
      ],
    });
  });

  // [call, service/method, the arguments' fields that must hold]
  const cases: [string, () => Promise<unknown>, string, (args: unknown[]) => void][] = [
    ['getExploreData with a limit', () => libraryApi.getExploreData({ limit: 100 }), 'library/GetExploreData',
      (a) => expect(a).toEqual([expect.objectContaining({ limit: 100 }), 8000])],
    ['getExploreData without a limit', () => libraryApi.getExploreData({}, 300), 'library/GetExploreData',
      (a) => expect(a).toEqual([expect.objectContaining({ limit: 0, sortBy: 'name' }), 300])],
    ['getFilterStats', () => libraryApi.getFilterStats({ folderId: 4 }), 'library/GetFilterStats',
      (a) => expect(a[0]).toMatchObject({ limit: 0, folderId: 4 })],
    ['listTagTreeFiltered', () => libraryApi.listTagTreeFiltered(), 'library/ListTagTreeFiltered',
      (a) => expect(a[0]).toMatchObject({ limit: 0, tagMode: 'all' })],
    ['getTrackFilterStats keeps limit 500', () => tracksApi.getTrackFilterStats({ genre: 'house' }), 'track/GetTrackFilterStats',
      (a) => expect(a[0]).toMatchObject({ limit: 500, sortBy: 'artist', genre: 'house', energyMax: 0 })],
    ['getTrackExploreData', () => tracksApi.getTrackExploreData(), 'track/GetTrackExploreData',
      (a) => expect(a).toEqual([expect.objectContaining({ limit: 0, sortBy: 'artist' }), 8000])],
    ['similarWeighted', () => libraryApi.similarWeighted(3, { k: 10 }), 'library/SimilarWeighted',
      (a) => expect(a).toEqual([3, { k: 10, timbreWeight: 1, rhythmWeight: 1, pitchWeight: 1 }])],
    ['similarTracksWeighted', () => tracksApi.similarTracksWeighted(3), 'track/SimilarTracksWeighted',
      (a) => expect(a).toEqual([3, { k: 50, timbreWeight: 1, rhythmWeight: 1, pitchWeight: 1 }])],
    ['matchTrack', () => libraryApi.matchTrack('/a.wav', { target: 'tracks' }), 'library/MatchTrack',
      (a) => expect(a).toEqual(['/a.wav', { k: 50, timbreWeight: 1, rhythmWeight: 1, pitchWeight: 1, bpmTolerancePct: 0.06,
        useKeyFilter: true, useBpmFilter: true, useCategoryFilter: false, target: 'tracks' }])],
    ['createTag without a parent', () => libraryApi.createTag('dusty', 'descriptive', 'manual', '#fff', 'tag'), 'library/CreateTag',
      (a) => expect(a).toEqual(['dusty', 'descriptive', 'manual', '#fff', 'tag', 0])],
    ['select', () => sampleSelectApi.select('dark kicks', { limit: 5 }), 'library/AISelectSamples',
      (a) => expect(a).toEqual(['dark kicks', { limit: 5, sortBy: '', sortDir: '' }])],
    ['aiSelectTracks', () => tracksApi.aiSelectTracks('warm up'), 'track/AISelectTracks',
      (a) => expect(a).toEqual(['warm up', { limit: 0, sortBy: '', sortDir: '' }])],
    ['createPlaylist', () => playlistsApi.createPlaylist('Friday'), 'playlist/CreatePlaylist',
      (a) => expect(a).toEqual(['Friday', '', ''])],
    ['addChapter', () => playlistsApi.addChapter(2, 'Intro'), 'playlist/AddChapter', (a) => expect(a).toEqual([2, 'Intro', ''])],
    ['completeSet', () => playlistsApi.completeSet(2, { addCount: 4 }), 'playlist/CompleteSet',
      (a) => expect(a).toEqual([2, { addCount: 4, strategy: 'chain', scope: 'set', chapterId: 0, requireHarmonic: false,
        bpmTolerance: 0, timbreWeight: 0, rhythmWeight: 0, pitchWeight: 0 }])],
    ['generateSet', () => playlistsApi.generateSet('deep'), 'playlist/GenerateSet',
      (a) => expect(a).toEqual(['deep', { targetCount: 15, allowChapters: true, excludeTrackIds: [], maxTurns: 0, deadlineSeconds: 0 }])],
    ['shuffleVariation', () => playlistsApi.shuffleVariation(2, { seed: 9 }), 'playlist/ShuffleVariation',
      (a) => expect(a).toEqual([2, { name: '', keepFraction: 0.25, candidates: 5, requireHarmonic: false, seed: 9,
        timbreWeight: 0, rhythmWeight: 0, pitchWeight: 0 }])],
    ['listKitExports', () => kitsApi.listKitExports(5), 'generate/ListKitExports', (a) => expect(a).toEqual([5, 0])],
    ['copyText', () => libraryApi.copyText('/a b'), 'library/CopyPath', (a) => expect(a).toEqual(['/a b'])],
    ['detectThirdParty', () => libraryApi.detectThirdParty(), 'library/DetectThirdPartyLibraries', (a) => expect(a).toEqual([])],
    ['pass-through in order', () => libraryApi.setFavorite(8, true), 'library/SetFavorite', (a) => expect(a).toEqual([8, true])],
    ['settings', () => configApi.setLibraryMode('midi'), 'config/SetLibraryMode', (a) => expect(a).toEqual(['midi'])],
    ['update check', () => CheckForUpdate(), 'services/CheckForUpdate', (a) => expect(a).toEqual([])],
  ];

  it.each(cases)('%s', async (_name, run, target, check) => {
    const p = echo();
    await run();
    expect(`${p.last().service}/${p.last().method}`).toBe(target);
    check(p.last().args);
  });

  it('lets the caller override a default with a falsy value', async () => {
    const p = echo();
    await libraryApi.listSamples({ limit: 0, tagMode: 'any', loopOnly: true });
    expect(p.last().args[0]).toMatchObject({ limit: 0, tagMode: 'any', loopOnly: true });
  });
});

describe('facade shape', () => {
  it.each([
    ['libraryApi', libraryApi, 57],
    ['tracksApi', tracksApi, 31],
    ['playlistsApi', playlistsApi, 35],
    ['kitGenApi', kitGenApi, 6],
    ['kitsApi', kitsApi, 10],
    ['patternsApi', patternsApi, 9],
    ['sampleSelectApi', sampleSelectApi, 1],
    ['providersApi', providersApi, 12],
    ['configApi', configApi, 5],
    ['playerApi', playerApi, 6],
  ])('%s carries its %i methods under lower-camel-case names', (_n, api, count) => {
    const names = Object.keys(api);
    expect(names).toHaveLength(count);
    for (const n of names) expect(n).toMatch(/^[a-z]/);
  });
});

describe('received records', () => {
  it('fills absent fields and parses a record sent as JSON text', async () => {
    fakeProgram({
      'providers/List': () => [{ id: 'openai', hasKey: true }],
      'providers/GetClaudeAuth': () => JSON.stringify({ binaryPath: '/bin/claude', configFile: { exists: true } }),
    });
    const [row] = await providersApi.list();
    expect(row).toEqual({
      id: 'openai', displayName: '', active: false, hasKey: true, keyFromEnv: false, model: '', agentModel: '',
      agentModelOverride: '', envVar: '', subscriptionAuth: false,
    });
    const auth = await providersApi.getClaudeAuth();
    expect(auth.binaryPath).toBe('/bin/claude');
    expect(auth.configFile).toEqual({ path: '', exists: true, size: 0, modified: '', mode: '' });
    expect(auth.stateDir).toEqual({ path: '', exists: false, size: 0, modified: '', mode: '' });
  });

  it('gives unknown sample values as null, not zero', async () => {
    fakeProgram({ 'library/ListSamples': () => [{ id: 4, name: 'kick.wav', favorite: true, bpm: 0, tags: ['kick'] }] });
    const [s] = await libraryApi.listSamples();
    expect(s).toMatchObject({ id: 4, name: 'kick.wav', favorite: true, bpm: 0, key: null, isLoop: null, duration: null, memo: '', tags: ['kick'], pathSegments: [] });
  });

  it('converts trees to any depth', async () => {
    fakeProgram({
      'library/GetPathTreeForFolder': () => [{ segment: 'Drums', children: [{ segment: 'Kicks', depth: 1, children: [{ segment: 'Dry', depth: 2 }] }] }],
    });
    const [top] = await libraryApi.getPathTreeForFolder(1);
    expect(top.children[0].children[0]).toEqual({ segment: 'Dry', subpath: '', depth: 2, count: 0, children: [] });
    expect(top.count).toBe(0);
  });

  it('keeps an absent update offer null', async () => {
    fakeProgram({ 'services/CheckForUpdate': () => null });
    await expect(CheckForUpdate()).resolves.toBeNull();
  });

  it('lists only the tags the program sent, each complete', async () => {
    fakeProgram({ 'library/ListTags': () => [{ id: 1, name: 'kick', count: 3 }] });
    const [tag] = await libraryApi.listTags();
    expect(tag).toMatchObject({ id: 1, name: 'kick', count: 3, label: '', parentId: null });
  });

  it('completes a match reply whose lists and analysis fields are absent', async () => {
    fakeProgram({ 'library/MatchTrack': () => ({ analysis: { path: '/a.wav', key: 'A' }, samples: [{ sample: { id: 4 }, score: 0.5 }] }) });
    const reply = await libraryApi.matchTrack('/a.wav');
    expect(reply.analysis).toMatchObject({ path: '/a.wav', key: 'A', bpm: 0, tags: [], compatibleKeys: [] });
    expect(reply.samples[0].sample).toMatchObject({ id: 4, tags: [], bpm: null });
    expect(reply.tracks).toEqual([]);
  });

  it('gives empty lists for absent duplicate and detection replies', async () => {
    fakeProgram({ 'library/FindDuplicates': () => null, 'library/DetectThirdPartyLibraries': () => null });
    await expect(libraryApi.findDuplicates()).resolves.toEqual([]);
    await expect(libraryApi.detectThirdParty()).resolves.toEqual([]);
  });
});

describe('media addresses', () => {
  it('mediaURL encodes the path and keeps a version of 0', () => {
    const url = playerApi.mediaURL('/music/My Loops & Kicks/a (1).wav', 0);
    expect(url.endsWith('&v=0')).toBe(true);
    const q = new URLSearchParams(url.slice(url.indexOf('?')));
    expect(q.get('path')).toBe('/music/My Loops & Kicks/a (1).wav');
    expect(url).toBe("/_media/?path=%2Fmusic%2FMy%20Loops%20%26%20Kicks%2Fa%20(1).wav&v=0");
  });

  it.each([
    [undefined, '/_media/?path=%2Fa.png'],
    [0, '/_media/?path=%2Fa.png'],
    [96, '/_media/?path=%2Fa.png&w=96'],
  ])('artworkURL with width %s', (w, want) => {
    expect(playerApi.artworkURL('/a.png', w)).toBe(want);
  });

  it('mediaURL without a version has no v', () => {
    expect(playerApi.mediaURL("/x/it's*~!.wav")).toBe("/_media/?path=%2Fx%2Fit's*~!.wav");
  });
});
