// Small inline icons of the frame.

/** A database: three cylinder segments under an ellipse. */
export function DatabaseIcon() {
  return (
    <svg class="database-glyph" width="23" height="23" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.85" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <ellipse cx="12" cy="5" rx="8" ry="3" />
      <path d="M4 5v4.5c0 1.66 3.58 3 8 3s8-1.34 8-3V5" />
      <path d="M4 9.5V14c0 1.66 3.58 3 8 3s8-1.34 8-3V9.5" />
      <path d="M4 14v4.5c0 1.66 3.58 3 8 3s8-1.34 8-3V14" />
    </svg>
  );
}

/** A white rounded rectangle holding a red play triangle. */
export function PlayIcon() {
  return (
    <svg width="18" height="14" viewBox="0 0 18 14" aria-hidden="true">
      <rect width="18" height="14" rx="3.5" fill="#fff" />
      <path d="M7 4v6l5-3z" fill="#ff0000" />
    </svg>
  );
}
