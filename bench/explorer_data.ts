// A collection of many objects with ten properties, put straight into a sandbox's memory for the
// explorer's benchmarks.

import type { Sandbox } from '../e2e/harness.js';
import { normaliseClass } from '../sandbox/src/schema.js';

export const PROPERTIES = 10;

export function fillWide(sandbox: Sandbox, count: number): void {
  const properties = Array.from({ length: PROPERTIES }, (_, k) => ({ name: `p${k}`, dataType: [k % 2 === 0 ? 'text' : 'int'] }));
  sandbox.db.addClass(normaliseClass({ class: 'Wide', vectorizer: 'none', properties }, sandbox.db, { modules: [] }));
  const objects = sandbox.db.objectsOf('Wide');
  for (let i = 0; i < count; i++) {
    const id = `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`;
    const values = Object.fromEntries(properties.map((p, k) => [p.name, k % 2 === 0 ? `value ${i} of ${p.name}` : i * k]));
    objects.set(id, { class: 'Wide', id, properties: values, creationTimeUnix: 1, lastUpdateTimeUnix: 1 });
  }
}
