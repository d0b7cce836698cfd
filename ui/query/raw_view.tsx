// The Raw view: the current collection's definition, as held in the loaded schema, as indented JSON.

import { useMemo } from 'preact/hooks';
import { current_collection } from '../state/derived.ts';
import { pretty_json } from '../state/json.ts';
import type { WorkbenchState } from '../state/state.ts';
import type { Workbench } from '../state/workbench.ts';
import '../schema/views.css';

export function RawPanel({ state }: { wb: Workbench; state: WorkbenchState }) {
  const collection = current_collection(state);
  const text = useMemo(() => (collection ? pretty_json(collection) : ''), [collection]);
  if (!collection) return <></>;
  return (
    <pre class="raw-schema" role="region" aria-label="Collection definition" tabIndex={0}>
      {text}
    </pre>
  );
}
