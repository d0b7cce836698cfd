// The collection deletion dialog: it lies over the whole page and asks for the collection's exact name.

import { useRef } from 'preact/hooks';
import { collection_name } from '../database/records.ts';
import { current_collection } from '../state/derived.ts';
import { session_part } from '../state/session.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import { use_modal_focus } from '../widgets/modal_focus.ts';
import { path_component } from '../database/paths.ts';
import { close_delete_dialog, delete_collection, delete_part, set_delete_confirm_text, type DeleteState } from './delete_collection.ts';
import './views.css';

function Dialog({ wb, state, name }: { wb: Workbench; state: DeleteState & { host: string }; name: string }) {
  const field = useRef<HTMLInputElement>(null);
  // Whether the pointer went down on the backdrop itself: a press inside the box that ends outside it
  // (selecting the typed text, say) is no click on the backdrop.
  const pressed_backdrop = useRef(false);

  use_modal_focus(field);

  const running = state.deleting_collection;
  // The exact name, letter case included and nothing trimmed; a name no request can carry never matches.
  const confirmed = state.delete_confirm_text === name && path_component(name) !== null;
  return (
    <div
      class="delete-modal-overlay"
      onPointerDown={(e) => (pressed_backdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressed_backdrop.current) close_delete_dialog(wb);
        pressed_backdrop.current = false;
      }}
    >
      <div class="delete-modal" role="dialog" aria-modal="true" aria-labelledby="delete-modal-title" aria-describedby="delete-modal-warning">
        <h2 id="delete-modal-title">Delete Collection</h2>
        <p id="delete-modal-warning">
          This will permanently delete <strong>{name}</strong> and all its objects. This action cannot be undone.
        </p>
        <p class="delete-modal-host">
          Database: <strong>{state.host}</strong>
        </p>
        <label for="delete-modal-field" class="delete-modal-label">
          Type <code>{name}</code> to confirm:
        </label>
        <input
          id="delete-modal-field"
          ref={field}
          type="text"
          autocomplete="off"
          spellcheck={false}
          placeholder={name}
          value={state.delete_confirm_text}
          onInput={(e) => set_delete_confirm_text(wb, e.currentTarget.value)}
        />
        {state.delete_collection_error !== '' ? (
          <p class="error-message" role="alert">
            {state.delete_collection_error}
          </p>
        ) : null}
        <div class="delete-modal-actions">
          <button
            type="button"
            class="delete-modal-confirm danger-btn"
            disabled={!confirmed || running}
            onClick={() => void delete_collection(wb, name)}
          >
            {running ? 'Deleting...' : '🗑 Delete Collection'}
          </button>
          <button type="button" class="delete-modal-cancel secondary" onClick={() => close_delete_dialog(wb)}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}

/** Drawn over the page while the dialog is open and a current collection exists. */
export function DeleteDialog({ wb }: { wb: Workbench }) {
  const session = use_part(wb.store, session_part);
  const state = use_part(wb.store, delete_part);
  const collection = current_collection(session);
  if (!state.delete_modal_open || !collection) return null;
  return <Dialog wb={wb} state={{ ...state, host: session.connection?.host_name ?? '' }} name={collection_name(collection)} />;
}
