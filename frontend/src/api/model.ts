// Page-side records: each bound record type gets a converter that turns a
// received value (or its JSON text) into a complete object, filling every
// absent field with its default and converting nested records, lists and maps
// of records in turn. Pages can then read any field without guarding it.

export interface Field<T> {
  readonly convert: (value: unknown) => T;
  readonly empty: () => T;
}

export interface Model<T> extends Field<T> {
  /** The record from a received value; a JSON text is parsed first. */
  from(value: unknown): T;
  /** A list of records; anything but a list is an empty list. */
  list(value: unknown): T[];
  /** The record, or null when the value is absent (for results that may be absent). */
  maybe(value: unknown): T | null;
}

function absent(v: unknown): boolean {
  return v === undefined || v === null;
}

function parsed(v: unknown): unknown {
  if (typeof v !== 'string') return v;
  try {
    return JSON.parse(v);
  } catch {
    return undefined;
  }
}

export const num: Field<number> = {
  convert: (v) => (typeof v === 'number' ? v : 0),
  empty: () => 0,
};

export const str: Field<string> = {
  convert: (v) => (typeof v === 'string' ? v : ''),
  empty: () => '',
};

export const bool: Field<boolean> = {
  convert: (v) => (typeof v === 'boolean' ? v : false),
  empty: () => false,
};

/** An optional value that is null until known (a sample's key, its tempo). */
export function opt<T>(inner?: Field<T>): Field<T | null> {
  return {
    convert: (v) => (absent(v) ? null : inner ? inner.convert(v) : (v as T)),
    empty: () => null,
  };
}

/** A list, converting each element when an element type is given. */
export function list<T = unknown>(inner?: Field<T>): Field<T[]> {
  return {
    convert: (v) => (Array.isArray(v) ? v.map((e) => (inner ? inner.convert(e) : (e as T))) : []),
    empty: () => [],
  };
}

/** A map from text keys, converting each value when a value type is given. */
export function map<T = unknown>(inner?: Field<T>): Field<Record<string, T>> {
  return {
    convert: (v) => {
      const out: Record<string, T> = {};
      if (v === null || typeof v !== 'object' || Array.isArray(v)) return out;
      for (const [k, e] of Object.entries(v as Record<string, unknown>)) out[k] = inner ? inner.convert(e) : (e as T);
      return out;
    },
    empty: () => ({}),
  };
}

/** A nested record of the given model (a new empty record when absent). */
export function rec<T>(m: Model<T>): Field<T> {
  return m;
}

/** A field whose type is defined later, for records that nest themselves (trees). */
export function lazy<T>(get: () => Field<T>): Field<T> {
  return {
    convert: (v) => get().convert(v),
    empty: () => get().empty(),
  };
}

type Fields<T> = { [K in keyof T]: Field<T[K]> };

export function model<T>(fields: Fields<T>): Model<T> {
  const keys = Object.keys(fields) as (keyof T)[];
  const convert = (value: unknown): T => {
    const v = parsed(value);
    const src = v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
    const out = {} as T;
    for (const k of keys) {
      const raw = src[k as string];
      const f = fields[k];
      out[k] = raw === undefined ? f.empty() : f.convert(raw);
    }
    return out;
  };
  const empty = () => convert(undefined);
  return {
    convert,
    empty,
    from: convert,
    list: (value) => {
      const v = parsed(value);
      return Array.isArray(v) ? v.map(convert) : [];
    },
    maybe: (value) => {
      const v = parsed(value);
      return absent(v) ? null : convert(v);
    },
  };
}

/** Merges a caller's request record over its defaults, field by field; the caller's fields win. */
export function withDefaults<T extends object>(defaults: T, given?: Partial<T> | null): T {
  const out = { ...defaults } as T;
  if (given) {
    for (const [k, v] of Object.entries(given)) {
      if (v !== undefined) (out as Record<string, unknown>)[k] = v;
    }
  }
  return out;
}
