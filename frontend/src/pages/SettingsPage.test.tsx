import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../test/fakeProgram';
import { renderInFrame } from '../test/renderFrame';
import SettingsPage from './SettingsPage';

afterEach(() => vi.unstubAllGlobals());

const row = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  displayName: id === 'claude-cli' ? 'Claude subscription' : id.toUpperCase(),
  active: false,
  hasKey: false,
  keyFromEnv: false,
  model: `${id}-tag`,
  agentModel: `${id}-agent`,
  agentModelOverride: '',
  envVar: id === 'claude-cli' ? '' : `${id.toUpperCase()}_API_KEY`,
  subscriptionAuth: id === 'claude-cli',
  ...over,
});

const missingFile = { path: '', exists: false, size: 0, modified: '', mode: '' };

function program(overrides: Record<string, (...a: unknown[]) => unknown> = {}) {
  let settings = {
    analysisWorkers: 0,
    effectiveAnalysisWorkers: 6,
    defaultAnalysisWorkers: 6,
    maxAnalysisWorkers: 256,
    speechOutputDir: '',
    effectiveSpeechOutputDir: '/home/u/Music/MarrowTide Generated/Speech',
    defaultSpeechOutputDir: '/home/u/Music/MarrowTide Generated/Speech',
  };
  return fakeProgram({
    'providers/List': () => [row('claude-cli'), row('openai', { active: true })],
    'providers/GetYouTubeArtwork': () => ({ hasKey: false, keyFromEnv: false, envVar: 'YOUTUBE_API_KEY' }),
    'providers/GetElevenLabs': () => ({ hasKey: true, keyFromEnv: true, envVar: 'ELEVENLABS_API_KEY' }),
    'providers/GetClaudeAuth': () => ({
      binaryPath: '',
      loggedIn: false,
      configFile: missingFile,
      credentialsFile: missingFile,
      authenticated: false,
    }),
    'providers/SetKey': () => null,
    'providers/SetActive': () => null,
    'providers/SetAgentModel': () => null,
    'providers/LaunchClaudeLogin': () => {
      throw new Error('claude binary not found');
    },
    'config/Get': () => settings,
    'config/SetAnalysisWorkers': (n) => {
      settings = { ...settings, analysisWorkers: Math.min(Number(n), 256), effectiveAnalysisWorkers: Math.min(Number(n), 256) || 6 };
      return settings;
    },
    'config/SetSpeechOutputDir': (dir) => {
      settings = { ...settings, speechOutputDir: String(dir), effectiveSpeechOutputDir: String(dir) || settings.defaultSpeechOutputDir };
      return settings;
    },
    ...overrides,
  });
}

const callsOf = (p: ReturnType<typeof program>, method: string) => p.calls.filter((c) => c.method === method);

// MUI forms render slowly under jsdom on a busy machine.
describe('SettingsPage', { timeout: 30_000 }, () => {
  it('draws a card per provider with its key state, and the missing assistant', async () => {
    program();
    renderInFrame(<SettingsPage />);
    const openai = await screen.findByText('OPENAI');
    const card = openai.closest('[data-provider]') as HTMLElement;
    expect(within(card).getByText('Active')).toBeInTheDocument();
    expect(within(card).getByText('no key')).toBeInTheDocument();
    expect(within(card).getByText('tagging model: openai-tag')).toBeInTheDocument();
    expect(within(card).getByText('default: openai-agent')).toBeInTheDocument();
    const cli = screen.getByText('Claude subscription').closest('[data-provider]') as HTMLElement;
    expect(await within(cli).findByText('not signed in')).toBeInTheDocument();
    expect(within(cli).getByText(/binary was not found/)).toBeInTheDocument();
    expect(within(cli).getByRole('button', { name: 'Run claude login' })).toBeDisabled();
    // The speech key comes from the environment.
    expect(screen.getByText('env: ELEVENLABS_API_KEY')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('overrides ELEVENLABS_API_KEY')).toBeInTheDocument();
    expect(screen.getByText('filename IDs only')).toBeInTheDocument();
  });

  it('saves a typed key, empties the field and refreshes', async () => {
    const p = program();
    renderInFrame(<SettingsPage />);
    const field = await screen.findByLabelText('OPENAI API key');
    fireEvent.change(field, { target: { value: 'sk-fake-typed' } });
    const card = field.closest('[data-provider]') as HTMLElement;
    const lists = callsOf(p, 'List').length;
    fireEvent.click(within(card).getAllByRole('button', { name: 'Save' })[1]);
    expect(await screen.findByText('Key saved')).toBeInTheDocument();
    expect(callsOf(p, 'SetKey')[0].args).toEqual(['openai', 'sk-fake-typed']);
    expect(field).toHaveValue('');
    await waitFor(() => expect(callsOf(p, 'List').length).toBe(lists + 1));
  });

  it('toggles the active provider off when its radio is clicked again', async () => {
    const p = program();
    renderInFrame(<SettingsPage />);
    fireEvent.click(await screen.findByRole('radio', { name: 'OPENAI' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Claude subscription' }));
    await waitFor(() => expect(callsOf(p, 'SetActive').map((c) => c.args)).toEqual([[''], ['claude-cli']]));
  });

  it('trims the agent model and reports a reset to the default', async () => {
    const p = program();
    renderInFrame(<SettingsPage />);
    const fields = await screen.findAllByLabelText('Agent model (set / kit generation)');
    fireEvent.change(fields[1], { target: { value: '  model-z  ' } });
    fireEvent.click(within(fields[1].closest('[data-provider]') as HTMLElement).getAllByRole('button', { name: 'Save' })[0]);
    expect(await screen.findByText('Agent model set to model-z')).toBeInTheDocument();
    fireEvent.change(fields[1], { target: { value: '   ' } });
    fireEvent.click(within(fields[1].closest('[data-provider]') as HTMLElement).getAllByRole('button', { name: 'Save' })[0]);
    expect(await screen.findByText('Agent model reset to default')).toBeInTheDocument();
    expect(callsOf(p, 'SetAgentModel').map((c) => c.args)).toEqual([['openai', 'model-z'], ['openai', '']]);
  });

  it('parses the worker count and refuses a negative one without calling', async () => {
    const p = program();
    renderInFrame(<SettingsPage />);
    const field = await screen.findByLabelText('Workers');
    const save = within(screen.getByRole('region', { name: 'Analysis performance' })).getByRole('button', { name: 'Save' });
    fireEvent.change(field, { target: { value: '-1' } });
    fireEvent.click(save);
    expect(await screen.findByText('Enter a whole number ≥ 0 (0 = auto)')).toBeInTheDocument();
    expect(callsOf(p, 'SetAnalysisWorkers')).toHaveLength(0);
    fireEvent.change(field, { target: { value: '2.7' } });
    fireEvent.click(save);
    expect(await screen.findByText('Analysis workers set to 2')).toBeInTheDocument();
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.click(save);
    expect(await screen.findByText('Analysis workers set to auto (6)')).toBeInTheDocument();
    expect(callsOf(p, 'SetAnalysisWorkers').map((c) => c.args)).toEqual([[2], [0]]);
    expect(screen.getByText('auto: 6')).toBeInTheDocument();
  });

  it('stores and resets the speech folder', async () => {
    program();
    renderInFrame(<SettingsPage />);
    const field = await screen.findByLabelText('Output folder');
    const card = field.closest('[data-card]') as HTMLElement;
    fireEvent.change(field, { target: { value: '/music/out' } });
    fireEvent.click(within(card).getAllByRole('button', { name: 'Save' })[1]);
    expect(await screen.findByText('Generated samples will be written to /music/out')).toBeInTheDocument();
    expect(screen.getByText('Custom folder. Clear the field and save to restore the default.')).toBeInTheDocument();
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.click(within(card).getAllByRole('button', { name: 'Save' })[1]);
    expect(await screen.findByText('Output folder reset to the default')).toBeInTheDocument();
    expect(screen.getByText('Default: /home/u/Music/MarrowTide Generated/Speech')).toBeInTheDocument();
  });

  it('draws no cards and no notice when the list fails', async () => {
    program({
      'providers/List': () => {
        throw new Error('boom');
      },
    });
    renderInFrame(<SettingsPage />);
    await screen.findByLabelText('Workers');
    await act(async () => {});
    expect(document.querySelector('[data-provider]')).toBeNull();
    expect(screen.queryByText(/boom/)).toBeNull();
  });

  it("reports a failed reveal of the assistant's files", async () => {
    program({
      'providers/List': () => [row('claude-cli')],
      'providers/GetClaudeAuth': () => ({ binaryPath: '/usr/bin/claude', authenticated: false }),
      'providers/RevealClaudeConfig': () => {
        throw new Error('no file manager');
      },
    });
    renderInFrame(<SettingsPage />);
    expect(await screen.findByText(/installed but not signed in/)).toBeInTheDocument();
    expect(screen.getByText('binary: /usr/bin/claude')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Reveal in Finder' }));
    expect(await screen.findByText('Failed to reveal config: no file manager')).toBeInTheDocument();
  });
});
