// The multi-tenancy controls of the Insert view: those of the collection definition in the schema editor,
// and those of a collection an import creates, with where each imported row's tenant comes from.

import { server_part } from '../connection/server_details.ts';
import { use_part } from '../state/use_part.ts';
import type { Workbench } from '../state/workbench.ts';
import type { InsertState } from './insert_state.ts';
import './tenancy.css';
import {
  AUTO_ACTIVATION_SINCE,
  AUTO_CREATION_SINCE,
  editor_tenancy,
  NO_TENANCY,
  unsupported_note,
  type TenancyChoice,
  type TenancySupport,
} from './multi_tenancy.ts';
import { server_tenancy_support, set_import_tenancy, set_schema_tenancy } from './operations.ts';

interface ChoiceProps {
  /** Prefix of the element ids. */
  id: string;
  choice: TenancyChoice;
  support: TenancySupport;
  version: string;
  enable_label: string;
  /** Whether the automatic settings are left out while multi-tenancy is off. */
  compact?: boolean;
  on_change: (choice: TenancyChoice) => void;
}

/** The three settings: multi-tenancy, and the automatic creation and activation of tenants where the server has them. */
function ChoiceFields({ id, choice, support, version, enable_label, compact = false, on_change }: ChoiceProps) {
  const automatic: [keyof TenancySupport, string, string, string][] = [
    ['auto_creation', 'Create missing tenants on insert', 'The server creates a tenant that an insert names and that does not exist yet.', AUTO_CREATION_SINCE],
    ['auto_activation', 'Activate inactive tenants on access', 'The server activates an inactive tenant that a request names.', AUTO_ACTIVATION_SINCE],
  ];
  return (
    <>
      <label>
        <input type="checkbox" checked={choice.enabled} onChange={(e) => on_change({ ...choice, enabled: e.currentTarget.checked })} /> {enable_label}
      </label>
      {(choice.enabled || !compact) &&
        automatic.map(([key, label, help, since]) => {
        const note_id = `${id}-${key}-note`;
        return (
          <span class="tenancy-setting" key={key}>
            <label>
              <input
                type="checkbox"
                checked={choice.enabled && support[key] && choice[key]}
                disabled={!choice.enabled || !support[key]}
                aria-describedby={note_id}
                onChange={(e) => on_change({ ...choice, [key]: e.currentTarget.checked })}
              />{' '}
              {label}
            </label>
            <span class="help-line" id={note_id}>
              {support[key] ? help : unsupported_note(label, since, version)}
            </span>
          </span>
        );
      })}
    </>
  );
}

function server_version(wb: Workbench): string {
  return wb.store.read(server_part).server_info?.version ?? '';
}

/** The schema editor's multi-tenancy, read from and written into the collection definition it holds. */
export function SchemaTenancy({ wb, text }: { wb: Workbench; text: string }) {
  use_part(wb.store, server_part);
  const choice = editor_tenancy(text);
  return (
    <fieldset class="tenancy-fields" disabled={choice === null} aria-describedby={choice === null ? 'schema-tenancy-note' : undefined}>
      <legend>Multi-tenancy</legend>
      <ChoiceFields
        id="schema-tenancy"
        choice={choice ?? NO_TENANCY}
        support={server_tenancy_support(wb)}
        version={server_version(wb)}
        enable_label="Multi-tenant collection"
        on_change={(next) => set_schema_tenancy(wb, next)}
      />
      {choice === null && (
        <span class="help-line" id="schema-tenancy-note">
          The editor does not hold a collection definition (a JSON object): fix it to set these.
        </span>
      )}
    </fieldset>
  );
}

/** The multi-tenancy of the collection an import creates, and the tenant of each row. */
export function ImportTenancyFields({ wb, state }: { wb: Workbench; state: InsertState }) {
  use_part(wb.store, server_part);
  const tenancy = state.import_tenancy;
  return (
    <fieldset class="tenancy-fields" disabled={state.importing_url || state.import_progress !== null}>
      <legend>Multi-tenancy of a collection the import creates</legend>
      <ChoiceFields
        id="import-tenancy"
        choice={tenancy}
        support={server_tenancy_support(wb)}
        version={server_version(wb)}
        enable_label="Import into a new multi-tenant collection"
        compact
        on_change={(next) => set_import_tenancy(wb, next)}
      />
      {tenancy.enabled && (
        <fieldset class="tenancy-source">
          <legend>Tenant of each row</legend>
          <label>
            <input type="radio" name="import-tenant-source" checked={tenancy.source === 'column'} onChange={() => set_import_tenancy(wb, { source: 'column' })} /> From a column
          </label>
          <input
            type="text"
            aria-label="Tenant column"
            value={tenancy.column}
            disabled={tenancy.source !== 'column'}
            onInput={(e) => set_import_tenancy(wb, { column: e.currentTarget.value })}
          />
          <label>
            <input type="radio" name="import-tenant-source" checked={tenancy.source === 'one'} onChange={() => set_import_tenancy(wb, { source: 'one' })} /> One tenant for all rows
          </label>
          <input
            type="text"
            aria-label="Tenant of all rows"
            value={tenancy.tenant}
            disabled={tenancy.source !== 'one'}
            onInput={(e) => set_import_tenancy(wb, { tenant: e.currentTarget.value })}
          />
        </fieldset>
      )}
    </fieldset>
  );
}
