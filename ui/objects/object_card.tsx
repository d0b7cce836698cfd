// One object of the list as a card: identifier with copy, the object as JSON, edit and delete.

import { Component } from 'preact';
import { Permitted, permit_title } from '../access/permitted.tsx';
import { CodeEditor } from '../editor/code_editor.tsx';
import { pretty_json } from '../transport/json.ts';
import type { ObjectRecord } from '../database/records.ts';
import type { Workbench } from '../state/workbench.ts';
import { object_row } from './export_format.ts';
import { find_similar } from './listing.ts';
import { without_vectors } from './object_vectors.ts';
import { HitScore } from './hit_score.tsx';
import { VectorList } from './vector_list.tsx';
import { ask_delete, cancel_delete, cancel_edit, copy_object_id, delete_object, set_edit_text, start_edit, update_object } from './cards.ts';

export interface CardProps {
  wb: Workbench;
  object: ObjectRecord;
  position: number;
  /** The collection of the current view, used when the object names none. */
  fallback_collection: string;
  /** The card's own slice of the shared state; other cards' changes do not reach it. */
  editing: boolean;
  pending_delete: boolean;
  copied: boolean;
  edit_text: string;
  edit_error: string;
  /** This card's save or delete is in flight. */
  saving_edit: boolean;
  deleting_object: boolean;
}

// The JSON of an object is written once per object record, not on every redraw.
const json_cache = new WeakMap<object, string>();
function object_json(object: ObjectRecord): string {
  // A listing may hold entries that are not objects; they are shown as they are, without the cache.
  if (object === null || typeof object !== 'object') return pretty_json(object);
  let text = json_cache.get(object);
  if (text === undefined) {
    // The vectors show apart, above: hundreds of numbers would bury the properties.
    text = pretty_json(without_vectors(object));
    json_cache.set(object, text);
  }
  return text;
}

/** The object's identifier: a listed object's own, a search result's from `_additional`; none when it has neither. */
export const object_id = (object: ObjectRecord): string | null => {
  const id = object !== null && typeof object === 'object' ? object_row(object).id : '';
  return id === '' ? null : id;
};

function CopyIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <rect x="9" y="9" width="12" height="12" rx="2" />
      <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
    </svg>
  );
}

function CheckIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <path d="M20 6 9 17l-5-5" />
    </svg>
  );
}

export class ObjectCard extends Component<CardProps> {
  // A card redraws only when its own object or its own slice of the state changes.
  override shouldComponentUpdate(next: CardProps): boolean {
    const p = this.props;
    if (p.object !== next.object || p.position !== next.position || p.fallback_collection !== next.fallback_collection) return true;
    if (p.editing !== next.editing || p.pending_delete !== next.pending_delete || p.copied !== next.copied) return true;
    if (p.saving_edit !== next.saving_edit || p.deleting_object !== next.deleting_object) return true;
    return next.editing && (p.edit_text !== next.edit_text || p.edit_error !== next.edit_error);
  }

  override render() {
    const { wb, object, position, editing, pending_delete, copied } = this.props;
    const id = object_id(object);
    const own_class = object?.class;
    const collection = typeof own_class === 'string' && own_class !== '' ? own_class : this.props.fallback_collection;
    return (
      <article class="object-card" aria-label={id ? `Object ${id}` : `Object #${position}`}>
        <header class="object-card-head">
          <div class="object-id-row">
            <span class="object-id-label">id</span>
            <code class="object-id">{id ?? `#${position}`}</code>
            {id !== null && (
              <button
                type="button"
                class={`obj-icon-btn${copied ? ' copied' : ''}`}
                title={copied ? 'Copied!' : 'Copy ID'}
                aria-label={copied ? 'ID copied' : 'Copy object ID'}
                onClick={() => void copy_object_id(wb, id)}
              >
                {copied ? <CheckIcon /> : <CopyIcon />}
              </button>
            )}
          </div>
          <div class="object-actions">
            {editing ? (
              <>
                <button
                  type="button"
                  class="obj-btn obj-btn-save"
                  disabled={this.props.saving_edit || id === null || collection === ''}
                  onClick={() => id !== null && void update_object(wb, id, collection)}
                >
                  {this.props.saving_edit ? 'Saving…' : '✓ Save'}
                </button>
                <button type="button" class="obj-btn secondary" onClick={() => cancel_edit(wb)}>
                  Cancel
                </button>
              </>
            ) : pending_delete ? (
              <>
                <button
                  type="button"
                  class="obj-btn obj-btn-danger"
                  disabled={this.props.deleting_object || id === null || collection === ''}
                  onClick={() => id !== null && void delete_object(wb, id, collection)}
                >
                  {this.props.deleting_object ? '…' : '⚠ Confirm delete'}
                </button>
                <button type="button" class="obj-btn secondary" onClick={() => cancel_delete(wb)}>
                  Cancel
                </button>
              </>
            ) : (
              <>
                <button type="button" class="obj-btn secondary" disabled={id === null} onClick={() => id !== null && void find_similar(wb, id)}>
                  ≈ Similar
                </button>
                <Permitted wb={wb} action="update_data" target={{ collection }}>
                  {(permit) => (
                    <button
                      type="button"
                      class="obj-btn obj-btn-edit"
                      disabled={id === null || !permit.allowed}
                      title={permit_title(permit)}
                      onClick={() => id !== null && start_edit(wb, id, object)}
                    >
                      ✎ Edit
                    </button>
                  )}
                </Permitted>
                <Permitted wb={wb} action="delete_data" target={{ collection }}>
                  {(permit) => (
                    <button
                      type="button"
                      class="obj-btn obj-btn-danger-outline"
                      disabled={id === null || !permit.allowed}
                      title={permit_title(permit)}
                      onClick={() => id !== null && ask_delete(wb, id)}
                    >
                      ✕ Delete
                    </button>
                  )}
                </Permitted>
              </>
            )}
          </div>
        </header>
        {editing ? (
          <div class="object-edit-body">
            {this.props.edit_error !== '' && (
              <div class="error-message" role="alert">
                {this.props.edit_error}
              </div>
            )}
            <CodeEditor
              class_name="object-edit-textarea"
              language="json"
              label={`Properties of object ${id ?? ''}`}
              text={this.props.edit_text}
              on_change={(text) => set_edit_text(wb, text)}
            />
          </div>
        ) : (
          <>
            <HitScore object={object} />
            <VectorList wb={wb} id={id} object={object} />
            <pre class="object-pre" tabIndex={0}>
              {object_json(object)}
            </pre>
          </>
        )}
      </article>
    );
  }
}
