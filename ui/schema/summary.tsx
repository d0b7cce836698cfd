// The row of three summary cards that opens the Overview, Schema and Index views.

const ACCENTS = ['', ' secondary', ' tertiary'];

/** Three cards, each a small label over a large value, with the primary, secondary and tertiary accents. */
export function SummaryGrid({ cards, class: extra = '' }: { cards: [label: string, value: string][]; class?: string }) {
  return (
    <div class={`summary-grid${extra ? ` ${extra}` : ''}`}>
      {cards.map(([label, value], i) => (
        <div class={`summary-card${ACCENTS[i] ?? ''}`} key={label}>
          <span class="summary-label">{label}</span>
          <span class="summary-value">{value}</span>
        </div>
      ))}
    </div>
  );
}
