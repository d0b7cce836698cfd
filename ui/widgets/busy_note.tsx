// The note beside a busy control whose request has gone unanswered for a while. Requests have no time
// limit of their own; the note tells the user that the workbench is still waiting and can be cancelled.

import { useEffect, useState } from 'preact/hooks';

/** How long a request runs before the note shows. */
export const STILL_WAITING_MS = 10_000;

export function BusyNote({ busy, text = 'Still waiting for a reply…' }: { busy: boolean; text?: string }) {
  const [waiting, set_waiting] = useState(false);
  useEffect(() => {
    set_waiting(false);
    if (!busy) return;
    const timer = setTimeout(() => set_waiting(true), STILL_WAITING_MS);
    return () => clearTimeout(timer);
  }, [busy]);
  if (!busy || !waiting) return null;
  return (
    <p class="still-waiting" role="status">
      {text}
    </p>
  );
}
