// The quick switcher (Ctrl+K): a dialog to choose a saved connection and connect to it from the keyboard
// alone, as a combobox over a list box; and the mark the connected saved connection's colour puts on the
// whole window, so that one database is never taken for another.

import { useEffect, useRef, useState } from 'preact/hooks';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { use_modal_focus } from '../widgets/modal_focus.ts';
import { colour_value, type SavedConnection } from './saved.ts';
import { close_switcher, connect_saved, connected_saved, open_switcher } from './saved_model.ts';
import { saved_part } from './saved_state.ts';
import './saved.css';

/** The saved connections whose name or address holds every word typed, in list order. */
export function switcher_matches(list: readonly SavedConnection[], typed: string): SavedConnection[] {
  const words = typed.toLowerCase().split(/\s+/).filter((word) => word !== '');
  return list.filter((entry) => {
    const text = `${entry.name} ${entry.endpoint_text}`.toLowerCase();
    return words.every((word) => text.includes(word));
  });
}

function SwitcherDialog({ wb }: { wb: Workbench }) {
  const { saved_connections } = use_part(wb.store, saved_part);
  const [typed, set_typed] = useState('');
  const [active, set_active] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const matches = switcher_matches(saved_connections, typed);
  const chosen = matches[Math.min(active, matches.length - 1)];

  use_modal_focus(field);

  const choose = (entry: SavedConnection | undefined) => {
    if (!entry) return;
    close_switcher(wb);
    void connect_saved(wb, entry.id);
  };
  const on_key = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (matches.length > 0) set_active((Math.min(active, matches.length - 1) + (e.key === 'ArrowDown' ? 1 : matches.length - 1)) % matches.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(chosen);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      close_switcher(wb);
    }
  };
  const option_id = (entry: SavedConnection) => `switcher-option-${entry.id}`;
  return (
    <div class="switcher-overlay" onClick={(e) => e.target === e.currentTarget && close_switcher(wb)}>
      <div class="switcher" role="dialog" aria-modal="true" aria-labelledby="switcher-title">
        <h2 id="switcher-title">Switch connection</h2>
        <input
          ref={field}
          type="text"
          role="combobox"
          aria-label="Saved connection"
          aria-expanded="true"
          aria-controls="switcher-list"
          aria-autocomplete="list"
          aria-activedescendant={chosen ? option_id(chosen) : undefined}
          placeholder="Type a name or address, Enter connects"
          value={typed}
          onInput={(e) => {
            set_typed(e.currentTarget.value);
            set_active(0);
          }}
          onKeyDown={on_key}
        />
        <ul id="switcher-list" role="listbox" aria-label="Saved connections">
          {matches.map((entry) => (
            <li
              key={entry.id}
              id={option_id(entry)}
              role="option"
              aria-selected={entry === chosen}
              class={`switcher-option${entry === chosen ? ' active' : ''}`}
              onClick={() => choose(entry)}
            >
              <span class="saved-swatch" style={colour_value(entry.colour) ? { background: colour_value(entry.colour) } : undefined} aria-hidden="true" />
              <span class="saved-name">{entry.name}</span>
              <span class="saved-address">{entry.endpoint_text}</span>
            </li>
          ))}
        </ul>
        <p class="help-line" aria-live="polite">
          {matches.length === 0
            ? saved_connections.length === 0
              ? 'No saved connections yet: save one from the connection form.'
              : 'No saved connection matches.'
            : `${matches.length} ${matches.length === 1 ? 'connection' : 'connections'}: arrows choose, Enter connects, Escape closes.`}
        </p>
      </div>
    </div>
  );
}

/** Opens on Ctrl+K (Cmd+K on a Mac), wherever the focus is. */
export function QuickSwitcher({ wb }: { wb: Workbench }) {
  const { switcher_open } = use_part(wb.store, saved_part);
  useEffect(() => {
    const on_key = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        if (wb.store.read(saved_part).switcher_open) close_switcher(wb);
        else open_switcher(wb);
      }
    };
    document.addEventListener('keydown', on_key);
    return () => document.removeEventListener('keydown', on_key);
  }, [wb]);
  return switcher_open ? <SwitcherDialog wb={wb} /> : null;
}

/** A frame in the connected saved connection's colour around the whole window, with its name. */
export function ConnectionMark({ wb }: { wb: Workbench }) {
  const saved = use_part(wb.store, saved_part);
  const { connection } = use_part(wb.store, session_part);
  const entry = connected_saved(saved, connection);
  const colour = entry ? colour_value(entry.colour) : '';
  if (!entry || colour === '') return null;
  return (
    <div class="connection-mark" style={{ '--connection-mark': colour }} data-colour={entry.colour}>
      <span class="connection-mark-name">{entry.name}</span>
    </div>
  );
}
