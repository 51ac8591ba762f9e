// The used tags as chips in groups: by dimension, by source, or all together.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import type { TagViewProps } from './TagCloud';
import { groupTags, tagColor, type Grouping } from './tagRules';

export function TagList({ tags, picked, grouping, onToggle }: Omit<TagViewProps, 'noun'> & { grouping: Grouping }) {
  if (tags.length === 0) {
    return (
      <Typography variant="body2" color="text.secondary" sx={{ p: 1 }}>
        No tags match.
      </Typography>
    );
  }
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1.5, p: 1 }}>
      {groupTags(tags, grouping).map((g) => (
        <Box key={g.key} component="section" aria-label={g.label}>
          <Typography variant="caption" color="text.secondary">
            {g.label}
          </Typography>
          <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5, mt: 0.5 }}>
            {g.tags.map((t) => {
              const color = tagColor(t, grouping === 'group' ? 'dimension' : 'source');
              const on = picked.includes(t.name);
              return (
                <Box
                  key={`${t.id}:${t.name}`}
                  component="button"
                  type="button"
                  aria-pressed={on}
                  onClick={() => onToggle(t.name)}
                  // Enter here picks the tag; it must not also reach the list's favourite key.
                  onKeyDown={(e) => e.key === 'Enter' && e.stopPropagation()}
                  sx={{
                    font: 'inherit',
                    fontSize: 12,
                    lineHeight: '20px',
                    px: 1,
                    borderRadius: '10px',
                    border: `1px solid ${color}`,
                    cursor: 'pointer',
                    color: on ? '#000' : color,
                    fontWeight: on ? 700 : 400,
                    bgcolor: on ? color : 'transparent',
                    '&:hover': { bgcolor: on ? color : `${color}22` },
                  }}
                >
                  {t.name} · {t.count}
                </Box>
              );
            })}
          </Box>
        </Box>
      ))}
    </Box>
  );
}
