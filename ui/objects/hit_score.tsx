// What a search says of a hit on its card: its distance, or its score with the server's explanation when asked.

import type { ObjectRecord } from '../database/records.ts';

export function HitScore({ object }: { object: ObjectRecord }) {
  // A listing may hold entries that are not objects.
  const additional = object !== null && typeof object === 'object' ? object._additional : undefined;
  if (additional === null || typeof additional !== 'object' || Array.isArray(additional)) return null;
  const { distance, score, explainScore } = additional;
  const parts = [
    ...(typeof distance === 'number' ? [`distance ${distance.toFixed(4)}`] : []),
    ...(typeof score === 'string' && score !== '' ? [`score ${score}`] : []),
  ];
  if (parts.length === 0) return null;
  return (
    <div class="hit-score">
      <span class="hit-score-value">{parts.join(' · ')}</span>
      {typeof explainScore === 'string' && explainScore !== '' && (
        <details class="explain-score">
          <summary>Why this score</summary>
          <pre>{explainScore}</pre>
        </details>
      )}
    </div>
  );
}
