// The Explore page's state, shared by its five tabs; it lives while the page
// is shown and starts afresh for each library mode.
import { useCallback, useMemo, useState } from 'react';
import type { Sample } from '../../api/records';
import type { ColorBy, Layout, SizeBy } from './galaxyMath';

export type ExploreTab = 'galaxy' | 'dashboard' | 'tonality' | 'taxonomy' | 'insights';

const toggled = (set: ReadonlySet<string>, item: string) => {
  const next = new Set(set);
  if (next.has(item)) next.delete(item);
  else next.add(item);
  return next;
};

export function useExploreState() {
  const [tab, setTab] = useState<ExploreTab>('galaxy');
  const [layout, setLayout] = useState<Layout>('pca');
  const [colorBy, setColorBy] = useState<ColorBy>('key');
  const [sizeBy, setSizeBy] = useState<SizeBy>('uniform');
  const [activeCategories, setActiveCategories] = useState<ReadonlySet<string>>(() => new Set());
  const [activeKeys, setActiveKeys] = useState<ReadonlySet<string>>(() => new Set());
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [inspected, setInspected] = useState<Sample | null>(null);
  const [highlighted, setHighlighted] = useState<number[] | null>(null);
  const toggleCategory = useCallback((c: string) => setActiveCategories((s) => toggled(s, c)), []);
  const toggleKey = useCallback((k: string) => setActiveKeys((s) => toggled(s, k)), []);
  const clearCategories = useCallback(() => setActiveCategories(new Set()), []);
  const clearKeys = useCallback(() => setActiveKeys(new Set()), []);
  return useMemo(
    () => ({
      tab, setTab, layout, setLayout, colorBy, setColorBy, sizeBy, setSizeBy,
      activeCategories, activeKeys, toggleCategory, toggleKey, clearCategories, clearKeys,
      selectedId, setSelectedId, inspected, setInspected, highlighted, setHighlighted,
    }),
    [tab, layout, colorBy, sizeBy, activeCategories, activeKeys, toggleCategory, toggleKey, clearCategories, clearKeys, selectedId, inspected, highlighted],
  );
}

export type ExploreState = ReturnType<typeof useExploreState>;
