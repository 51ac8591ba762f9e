// The analysed file: its name, key, tempo and length, proposed tags and, while
// the key filter is on, the keys that mix with it.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import type { TrackAnalysis } from '../../api/records';
import { analysisChips, compatibleKeysText } from './rules';

const MAX_TAGS = 8;

export function AnalysisSummary({ analysis, keyFilter }: { analysis: TrackAnalysis; keyFilter: boolean }) {
  return (
    <Box data-testid="analysis" sx={{ display: 'flex', flexDirection: 'column', gap: 1 }}>
      <Tooltip title={analysis.name}>
        <Typography variant="subtitle2" noWrap>
          {analysis.name}
        </Typography>
      </Tooltip>
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5 }}>
        {analysisChips(analysis).map((c) => (
          <Chip key={c} size="small" label={c} />
        ))}
        {analysis.tags.slice(0, MAX_TAGS).map((t) => (
          <Chip key={`tag:${t}`} size="small" variant="outlined" label={t} />
        ))}
      </Box>
      {keyFilter && analysis.compatibleKeys.length > 0 ? (
        <Typography variant="caption" color="text.secondary">
          Compatible keys: {compatibleKeysText(analysis.compatibleKeys)}
        </Typography>
      ) : null}
    </Box>
  );
}
