// Favourite flags flipped in place over rows the page does not own: the
// override shows at once, the call follows, and a failure puts it back.
import { useCallback, useState } from 'react';

export type FavoriteSetter = (id: number, favorite: boolean) => Promise<unknown>;

/** The row as shown, with its overridden favourite flag. */
export function withFavorite<R extends { id: number; favorite: boolean }>(row: R, overrides: Readonly<Record<number, boolean>>): R {
  const o = overrides[row.id];
  return o === undefined || o === row.favorite ? row : { ...row, favorite: o };
}

export function useFavoriteOverrides(set: FavoriteSetter, onFail: (e: unknown) => void) {
  const [overrides, setOverrides] = useState<Record<number, boolean>>({});
  const toggle = useCallback(
    (row: { id: number; favorite: boolean }) => {
      const before = row.favorite;
      setOverrides((o) => ({ ...o, [row.id]: !before }));
      set(row.id, !before).catch((e: unknown) => {
        setOverrides((o) => ({ ...o, [row.id]: before }));
        onFail(e);
      });
    },
    [set, onFail],
  );
  const clear = useCallback(() => setOverrides({}), []);
  return { overrides, toggle, clear };
}
