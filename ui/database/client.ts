// The one way the views talk to the database: the connected database's address and credentials, the
// transfer through `http_fetch`, the status check, and the reply read into checked records.

import { compact_json, read_json } from '../transport/json.ts';
import { status_message } from '../transport/failure.ts';
import type { HttpFetch, HttpOptions, HttpResponse } from '../transport/http_fetch.ts';
import { connection_headers, type Connection } from './connection.ts';
import type { ProviderSettings } from './endpoint.ts';

export const NOT_CONNECTED_MESSAGE = 'Not connected to a database: press Connect first.';

/** What a call needs besides its connection: the transfer, and the provider settings as they are now. */
export interface DatabaseCaller {
  fetch: HttpFetch;
  provider(): ProviderSettings;
}

export interface DatabaseRequest {
  /** Left out for reads, which then use GET. */
  method?: 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  /** Below the base URL, beginning with /v1/ (see paths.ts). */
  path: string;
  /** A JSON value, sent compact after the header `Content-Type: application/json`. */
  body?: unknown;
  /** Or a JSON text already written (a large batch built off the page's thread), sent as it is. */
  json_text?: string;
  signal?: AbortSignal;
}

/** Sends a request to the database; yields the reply whatever its status. */
export function send_request(caller: DatabaseCaller, connection: Connection, request: DatabaseRequest): Promise<HttpResponse> {
  const headers = connection_headers(connection, caller.provider());
  const options: HttpOptions = {};
  if (request.method) options.method = request.method;
  if (request.body !== undefined || request.json_text !== undefined) {
    options.headers = { 'Content-Type': 'application/json', ...headers };
    options.body = request.json_text ?? compact_json(request.body);
  } else {
    options.headers = headers;
  }
  if (request.signal) options.signal = request.signal;
  if (connection.ca_file !== '') options.ca_file = connection.ca_file;
  return caller.fetch(connection.base_url + request.path, options);
}

/**
 * Sends a request; a status outside 200 to 299 fails with "Weaviate returned {status} {statusText}" and the
 * server's own message after it when the reply carries one.
 */
export async function call_database(caller: DatabaseCaller, connection: Connection, request: DatabaseRequest): Promise<HttpResponse> {
  const reply = await send_request(caller, connection, request);
  if (!reply.ok) throw new Error(status_message(reply, await reply.text().catch(() => '')));
  return reply;
}

/** Sends a request and reads its JSON reply through `read`, which checks its shape. */
export async function call_database_json<T>(
  caller: DatabaseCaller,
  connection: Connection,
  request: DatabaseRequest,
  read: (value: unknown) => T,
): Promise<T> {
  const reply = await call_database(caller, connection, request);
  return read(read_json(await reply.text()));
}
