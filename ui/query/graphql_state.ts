// The GraphQL console's part: the query, its reply, the introspection result for completion, and the history.

import type { JsonValue } from '../database/records.ts';
import { define_part } from '../state/store.ts';

export interface GraphqlState {
  graphql_text: string;
  graphql_result: JsonValue | null;
  graphql_running: boolean;
  graphql_error: string;
  /** The connected database's GraphQL introspection result, for completion; none while unknown or when it failed. */
  graphql_schema: JsonValue | null;
  /** The queries last run against the connected host, newest first. */
  graphql_history: readonly string[];
}

export const graphql_part = define_part<GraphqlState>('graphql', () => ({
  graphql_text: '',
  graphql_result: null,
  graphql_running: false,
  graphql_error: '',
  graphql_schema: null,
  graphql_history: [],
}));
