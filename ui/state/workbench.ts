// What every operation works with: the store and the HTTP function.

import type { HttpOptions, HttpResponse, HttpTarget } from '../transport/http_fetch.ts';
import type { Store } from './store.ts';

export type HttpFetch = (target: HttpTarget, options?: HttpOptions) => Promise<HttpResponse>;

export interface Workbench {
  store: Store;
  fetch: HttpFetch;
}
