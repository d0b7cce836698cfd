// The Raw view: the current collection's definition, as held in the loaded schema, as indented JSON.

import { useMemo } from 'preact/hooks';
import { current_collection } from '../state/derived.ts';
import { pretty_json } from '../transport/json.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import '../schema/views.css';

export function RawPanel({ wb }: { wb: Workbench }) {
  const state = use_part(wb.store, session_part);
  const collection = current_collection(state);
  const text = useMemo(() => (collection ? pretty_json(collection) : ''), [collection]);
  if (!collection) return <></>;
  return (
    <pre class="raw-schema" role="region" aria-label="Collection definition" tabIndex={0}>
      {text}
    </pre>
  );
}
