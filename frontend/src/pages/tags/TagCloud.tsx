// The used tags as a cloud: size by count, colour by dimension or source.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import type { TagStat } from '../../api/records';
import { cloudBold, cloudFontSize, cloudTooltip, tagColor, type Coloring } from './tagRules';

export interface TagViewProps {
  tags: TagStat[];
  picked: readonly string[];
  noun: string;
  onToggle: (name: string) => void;
}

export function TagCloud({ tags, picked, noun, coloring, onToggle }: TagViewProps & { coloring: Coloring }) {
  if (tags.length === 0) {
    return (
      <Typography variant="body2" color="text.secondary" sx={{ p: 1 }}>
        No used tags yet. Run Analyze + Tag on the Browser page.
      </Typography>
    );
  }
  const max = Math.max(...tags.map((t) => t.count));
  return (
    <Box data-testid="tag-cloud" sx={{ display: 'flex', flexWrap: 'wrap', alignItems: 'baseline', columnGap: 1.25, rowGap: 0.5, p: 1 }}>
      {tags.map((t) => {
        const color = tagColor(t, coloring);
        const on = picked.includes(t.name);
        return (
          <Box
            key={`${t.id}:${t.name}`}
            component="span"
            role="button"
            tabIndex={0}
            aria-pressed={on}
            title={cloudTooltip(t, noun, coloring)}
            onClick={() => onToggle(t.name)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.stopPropagation();
                onToggle(t.name);
              }
            }}
            sx={{
              fontSize: cloudFontSize(t.count, max),
              fontWeight: cloudBold(t.count, max) ? 600 : 400,
              lineHeight: 1.2,
              cursor: 'pointer',
              color: on ? '#fff' : color,
              bgcolor: on ? color : 'transparent',
              borderRadius: 1,
              px: on ? 0.5 : 0,
              '&:hover': { textDecoration: 'underline', opacity: 0.85 },
            }}
          >
            {t.name}
          </Box>
        );
      })}
    </Box>
  );
}
