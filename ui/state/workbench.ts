// What every operation works with: the store, the HTTP function, and the models of the views.

import type { HttpOptions, HttpResponse, HttpTarget } from '../transport/http_fetch.ts';
import type { CollectionDefinition, ViewKey, WorkbenchState } from './state.ts';
import type { Store } from './store.ts';

export type HttpFetch = (target: HttpTarget, options?: HttpOptions) => Promise<HttpResponse>;

/** What a view does when the current collection changes; the navigation knows views only through this. */
export interface ViewModel {
  /** The view's fields reset when a collection becomes current (connect, selection, a collection an import created). */
  reset?(wb: Workbench, collection: CollectionDefinition, state: WorkbenchState): Partial<WorkbenchState>;
  /** Whether the view holds text the user types: its reset is then left out while the collection stays current. */
  holds_typed_text?: boolean;
  /** The view's fields reset when the user selects a collection. */
  select?(wb: Workbench, state: WorkbenchState): Partial<WorkbenchState>;
  /** Loads the view's data when it is shown: its tab is chosen, or a selection shows it. */
  show?(wb: Workbench, collection_name: string): void;
  /** Work that the user's opening of a collection starts, whichever view shows it. */
  opened?(wb: Workbench, collection: CollectionDefinition): void;
}

/** The models of the views, and the tenant model that every view of a multi-tenant collection shares. */
export type ViewModels = Partial<Record<ViewKey | 'tenants', ViewModel>>;

export interface Workbench {
  store: Store;
  fetch: HttpFetch;
  views: ViewModels;
}
