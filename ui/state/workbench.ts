// What every operation works with: the store, the database transfer, and the models of the views.

import type { DatabaseCaller } from '../database/client.ts';
import type { Connection } from '../database/connection.ts';
import type { CollectionDefinition, SchemaDocument } from '../database/records.ts';
import type { Store } from './store.ts';

/** What a view does when the session changes; the navigation knows views only through this. */
export interface ViewModel {
  /** The view's part resets when a collection becomes current (connect, selection, a collection an import created). */
  reset?(wb: Workbench, collection: CollectionDefinition): void;
  /** Whether the view holds text the user types: its reset is then left out while the collection stays current. */
  holds_typed_text?: boolean;
  /** The view's part resets when the user selects a collection. */
  select?(wb: Workbench): void;
  /** Loads the view's data when it is shown: its tab is chosen, or a selection shows it. */
  show?(wb: Workbench, collection_name: string): void;
  /** Work that the user's opening of a collection starts, whichever view shows it. */
  opened?(wb: Workbench, collection: CollectionDefinition): void;
  /** A connect ended: the database and schema it bound, or none when it failed. */
  connected?(wb: Workbench, outcome: { connection: Connection; document: SchemaDocument } | null): void;
  /** The tenant that the object requests of the current collection carry changed. */
  tenant_chosen?(wb: Workbench, previous: string, tenant: string): void;
}

/** The models of the views, by view (and the tenants, which every view of a multi-tenant collection shares). */
export type ViewModels = Readonly<Record<string, ViewModel>>;

export interface Workbench extends DatabaseCaller {
  store: Store;
  views: ViewModels;
}
