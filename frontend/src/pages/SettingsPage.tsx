// The settings page: language-model providers and the assistant's sign-in,
// the speech service's key and output folder, the video-site key, and the
// analysis workers, then the sample library's import of other tools' folders and its
// duplicate check. Typed keys are never filled from the program: a key
// field starts empty and is emptied after each save.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import CardContent from '@mui/material/CardContent';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useSnackbar } from 'notistack';
import { configApi, providersApi } from '../api/facades';
import type { ClaudeAuthStatus, ElevenLabsInfo, ProviderInfo, Settings, YouTubeArtworkInfo } from '../api/records';
import { errorText } from '../api/transport';
import { ClaudeAuthPanel } from './settings/ClaudeAuthPanel';
import { DuplicateChecker } from './settings/DuplicateChecker';
import { KeyChip, KeyField, ProviderCard } from './settings/ProviderCard';
import { ThirdPartyLibraries } from './settings/ThirdPartyLibraries';
import {
  WORKERS_ERROR,
  agentModelNotice,
  elevenLabsNotice,
  keyChip,
  keyPlaceholder,
  parseWorkers,
  speechDirNotice,
  workersNotice,
  youTubeNotice,
} from './settings/format';

const DEFAULT_MAX_WORKERS = 256;

function Section({ title, first, children }: { title: string; first?: boolean; children: ReactNode }) {
  return (
    <>
      {!first && <Divider sx={{ my: 4 }} />}
      <Box component="section" sx={{ maxWidth: 640 }} aria-label={title}>
        <Typography variant={first ? 'h5' : 'h6'} component={first ? 'h1' : 'h2'} gutterBottom>
          {title}
        </Typography>
        {children}
      </Box>
    </>
  );
}

export default function SettingsPage() {
  const { enqueueSnackbar } = useSnackbar();
  const notify = useCallback((text: string) => enqueueSnackbar(text, { variant: 'success' }), [enqueueSnackbar]);
  const warn = useCallback((text: string) => enqueueSnackbar(text, { variant: 'error' }), [enqueueSnackbar]);

  const [providers, setProviders] = useState<ProviderInfo[]>([]);
  const [keys, setKeys] = useState<Record<string, string>>({});
  const [agentModels, setAgentModels] = useState<Record<string, string | undefined>>({});
  const [auth, setAuth] = useState<ClaudeAuthStatus | null>(null);
  const [youTube, setYouTube] = useState<YouTubeArtworkInfo | null>(null);
  const [youTubeKey, setYouTubeKey] = useState('');
  const [elevenLabs, setElevenLabs] = useState<ElevenLabsInfo | null>(null);
  const [elevenLabsKey, setElevenLabsKey] = useState('');
  const [settings, setSettings] = useState<Settings | null>(null);
  const [speechDir, setSpeechDir] = useState('');
  const [workers, setWorkers] = useState('');

  const loadAuth = useCallback(() => providersApi.getClaudeAuth().then(setAuth, () => {}), []);
  const loadYouTube = useCallback(() => providersApi.getYouTubeArtwork().then(setYouTube, () => {}), []);
  const loadElevenLabs = useCallback(() => providersApi.getElevenLabs().then(setElevenLabs, () => {}), []);
  const refresh = useCallback(() => {
    providersApi.list().then(setProviders, () => {});
    loadYouTube();
    loadElevenLabs();
    loadAuth();
  }, [loadAuth, loadYouTube, loadElevenLabs]);

  const showSettings = useCallback((s: Settings) => {
    setSettings(s);
    setSpeechDir(s.speechOutputDir);
    setWorkers(s.analysisWorkers > 0 ? String(s.analysisWorkers) : '');
  }, []);

  useEffect(() => {
    refresh();
    configApi.get().then(showSettings, () => {});
  }, [refresh, showSettings]);

  const selectProvider = (p: ProviderInfo) => {
    providersApi.setActive(p.active ? '' : p.id).then(refresh, () => {});
  };
  const saveKey = (p: ProviderInfo) => {
    providersApi.setKey(p.id, keys[p.id] ?? '').then(() => {
      setKeys((k) => ({ ...k, [p.id]: '' }));
      notify('Key saved');
      refresh();
    }, () => {});
  };
  const saveAgentModel = (p: ProviderInfo) => {
    const model = (agentModels[p.id] ?? p.agentModelOverride).trim();
    providersApi.setAgentModel(p.id, model).then(() => {
      setAgentModels((m) => ({ ...m, [p.id]: undefined }));
      notify(agentModelNotice(model));
      refresh();
    }, () => {});
  };
  const saveElevenLabsKey = () => {
    const typed = elevenLabsKey;
    providersApi.setElevenLabsKey(typed).then(() => {
      setElevenLabsKey('');
      loadElevenLabs();
      notify(elevenLabsNotice(typed));
    }, () => {});
  };
  const saveYouTubeKey = () => {
    const typed = youTubeKey;
    providersApi.setYouTubeKey(typed).then(() => {
      setYouTubeKey('');
      loadYouTube();
      notify(youTubeNotice(typed));
    }, () => {});
  };
  const saveSpeechDir = () => {
    configApi.setSpeechOutputDir(speechDir).then((s) => {
      showSettings(s);
      notify(speechDirNotice(s));
    }, () => {});
  };
  const saveWorkers = () => {
    const n = parseWorkers(workers);
    if (n === null) {
      warn(WORKERS_ERROR);
      return;
    }
    configApi.setAnalysisWorkers(n).then((s) => {
      showSettings(s);
      notify(workersNotice(s));
    }, () => {});
  };

  const signIn = auth && (
    <ClaudeAuthPanel
      auth={auth}
      onRefresh={loadAuth}
      onLogin={() => providersApi.launchClaudeLogin().catch((e) => warn(`Failed to launch login: ${errorText(e)}`))}
      onReveal={() => providersApi.revealClaudeConfig().catch((e) => warn(`Failed to reveal config: ${errorText(e)}`))}
    />
  );
  const maxWorkers = settings?.maxAnalysisWorkers ?? DEFAULT_MAX_WORKERS;

  return (
    <Box sx={{ height: '100%', overflow: 'auto', p: 3 }} data-page="Settings">
      <Section title="AI Providers" first>
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          Configure a provider to enable AI-based sample tagging. Without one, MarrowTide falls back to filename +
          audio-feature heuristics. The Claude subscription option uses your locally signed-in{' '}
          <Box component="code" sx={{ fontFamily: 'Roboto Mono, monospace' }}>
            claude
          </Box>{' '}
          CLI (no API key or extra billing) and is preferred over the Anthropic API key when detected.
        </Typography>
        <Stack spacing={2}>
          {providers.map((p) => (
            <ProviderCard
              key={p.id}
              p={p}
              typedKey={keys[p.id] ?? ''}
              typedAgentModel={agentModels[p.id]}
              onSelect={() => selectProvider(p)}
              onKeyChange={(v) => setKeys((k) => ({ ...k, [p.id]: v }))}
              onSaveKey={() => saveKey(p)}
              onAgentModelChange={(v) => setAgentModels((m) => ({ ...m, [p.id]: v }))}
              onSaveAgentModel={() => saveAgentModel(p)}
              signIn={signIn}
            />
          ))}
        </Stack>
      </Section>

      <Section title="ElevenLabs speech & sound effects">
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          Powers the Speech page: generate spoken-word samples and text-prompted sound effects, written as WAV files and
          indexed straight into your library. Renders are billed against your ElevenLabs character quota.
        </Typography>
        <Card variant="outlined" data-card="elevenlabs">
          <CardContent>
            <Stack direction="row" spacing={1} sx={{ alignItems: 'center' }}>
              <Typography variant="subtitle1">ElevenLabs API</Typography>
              {elevenLabs && <KeyChip {...keyChip(elevenLabs, 'no key')} />}
            </Stack>
            <KeyField
              name="ElevenLabs API key"
              placeholder={elevenLabs ? keyPlaceholder(elevenLabs, 'ElevenLabs API key') : 'ElevenLabs API key'}
              value={elevenLabsKey}
              onChange={setElevenLabsKey}
              onSave={saveElevenLabsKey}
            />
            <Stack direction="row" spacing={1} sx={{ mt: 2, alignItems: 'flex-start' }}>
              <TextField
                size="small"
                fullWidth
                label="Output folder"
                placeholder={settings?.defaultSpeechOutputDir}
                value={speechDir}
                onChange={(e) => setSpeechDir(e.target.value)}
                helperText={
                  settings?.speechOutputDir
                    ? 'Custom folder. Clear the field and save to restore the default.'
                    : `Default: ${settings?.effectiveSpeechOutputDir ?? ''}`
                }
                slotProps={{ inputLabel: { shrink: true } }}
              />
              <Button variant="outlined" onClick={saveSpeechDir}>
                Save
              </Button>
            </Stack>
          </CardContent>
        </Card>
      </Section>

      <Section title="YouTube artwork">
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          When a track has no embedded cover, MarrowTide automatically fetches the thumbnail for a YouTube ID in its
          filename. Add a YouTube Data API key to also search by artist, title, and album. Searches send that metadata
          and your IP address to Google; downloaded images are cached locally. YouTube search quota is limited, so
          backfills are intentionally bounded.
        </Typography>
        <Card variant="outlined" data-card="youtube">
          <CardContent>
            <Stack direction="row" spacing={1} sx={{ alignItems: 'center' }}>
              <Typography variant="subtitle1">YouTube Data API</Typography>
              {youTube && <KeyChip {...keyChip(youTube, 'filename IDs only')} />}
            </Stack>
            <KeyField
              name="YouTube Data API key"
              placeholder={youTube ? keyPlaceholder(youTube, 'YouTube Data API key') : 'YouTube Data API key'}
              value={youTubeKey}
              onChange={setYouTubeKey}
              onSave={saveYouTubeKey}
            />
          </CardContent>
        </Card>
      </Section>

      <Section title="Analysis performance">
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          Number of parallel workers used for DSP analysis during import. Higher values can speed up analysis on
          machines with many CPU cores, but FFTs are CPU-heavy and too many workers can starve the UI. Leave empty for
          auto{settings ? ` (${settings.defaultAnalysisWorkers})` : ''}. Max {maxWorkers}. Applies to the next analysis
          run.
        </Typography>
        <Stack direction="row" spacing={1} sx={{ alignItems: 'center' }}>
          <TextField
            size="small"
            type="number"
            label="Workers"
            placeholder="auto"
            value={workers}
            onChange={(e) => setWorkers(e.target.value)}
            sx={{ width: 160 }}
            slotProps={{ htmlInput: { min: 0, max: maxWorkers, step: 1 }, inputLabel: { shrink: true } }}
          />
          <Button variant="outlined" onClick={saveWorkers}>
            Save
          </Button>
          {settings && (
            <Chip
              size="small"
              variant="outlined"
              label={`${settings.analysisWorkers > 0 ? 'using' : 'auto:'} ${settings.effectiveAnalysisWorkers}`}
            />
          )}
        </Stack>
      </Section>

      <Section title="Import third-party libraries">
        <ThirdPartyLibraries />
      </Section>

      <Section title="Duplicate checker">
        <DuplicateChecker />
      </Section>
    </Box>
  );
}
