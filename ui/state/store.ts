// The workbench's state, kept in parts: the session's, and one per view, each defined in the folder of
// its owner with its initial value. A change replaces one part, and only the subscribers of that part
// hear of it, so that a panel redraws only when what it shows changed.

/** What the page's environment supplies at start: host overrides and the stored theme. */
export interface StartEnvironment {
  default_url_override?: unknown;
  stored_theme?: string | null;
}

export interface Part<S extends object> {
  /** Unique among the parts; also names the part's request channels. */
  readonly name: string;
  readonly initial: (env: StartEnvironment) => S;
}

/** Defines a part; only its owner's folder writes it (a structure test holds to that). */
export function define_part<S extends object>(name: string, initial: (env: StartEnvironment) => S): Part<S> {
  return { name, initial };
}

export type Change<S> = Partial<S> | ((state: S) => Partial<S>);

export interface Store {
  /** A part's value; its initial value until it is first written. */
  read<S extends object>(part: Part<S>): S;
  /** Applies a change to one part as one update; its subscribers hear of it once. */
  write<S extends object>(part: Part<S>, change: Change<S>): void;
  /** Calls `listener` after every change of the part; gives the function that stops it. */
  watch(part: Part<object>, listener: () => void): () => void;
}

export function create_store(env: StartEnvironment = {}): Store {
  const values = new Map<Part<object>, object>();
  const listeners = new Map<Part<object>, Set<() => void>>();
  const read = <S extends object>(part: Part<S>): S => {
    let value = values.get(part) as S | undefined;
    if (value === undefined) values.set(part, (value = part.initial(env)));
    return value;
  };
  return {
    read,
    write(part, change) {
      const before = read(part);
      const patch = typeof change === 'function' ? change(before) : change;
      if (Object.keys(patch).every((key) => Object.is(patch[key as keyof typeof patch], before[key as keyof typeof before]))) return;
      values.set(part, { ...before, ...patch });
      for (const listener of [...(listeners.get(part) ?? [])]) listener();
    },
    watch(part, listener) {
      let set = listeners.get(part);
      if (!set) listeners.set(part, (set = new Set()));
      set.add(listener);
      return () => set.delete(listener);
    },
  };
}
