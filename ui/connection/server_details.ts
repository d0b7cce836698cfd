// What the workbench learns about the server after connecting, without holding up the rail: its version
// and modules (GET /v1/meta). A failure leaves them blank; only a refusal (403) is shown, in the server's words.

import { META_PATH } from '../database/paths.ts';
import type { ServerInfo } from '../database/records.ts';
import { read_meta } from '../database/replies.ts';
import { drop_request, run_request } from '../state/requests.ts';
import { define_part } from '../state/store.ts';
import type { Workbench } from '../state/workbench.ts';
import { read_json } from '../transport/json.ts';
import { server_message, status_message } from '../transport/failure.ts';

export interface ServerState {
  /** The connected server's version and modules; none while unknown. */
  server_info: ServerInfo | null;
  /** Why the server's information could not be read when the server refused it (403); empty otherwise. */
  server_info_error: string;
}

export const server_part = define_part<ServerState>('server', () => ({ server_info: null, server_info_error: '' }));

/** Loads the server information of the connected database; none after a failed connect. */
export function load_server_info(wb: Workbench, connected: boolean): Promise<void> {
  drop_request(wb, server_part);
  wb.store.write(server_part, server_part.initial({}));
  if (!connected) return Promise.resolve();
  return run_request(wb, {
    part: server_part,
    // The version stays blank: the connection itself works, and the status says so.
    failed: () => undefined,
    async work(db) {
      const reply = await db.send({ path: META_PATH });
      return { reply, text: await reply.text() };
    },
    apply: ({ reply, text }) => {
      if (reply.status === 403) wb.store.write(server_part, { server_info_error: server_message(text) ?? status_message(reply) });
      else if (reply.ok) wb.store.write(server_part, { server_info: read_meta(read_json(text)) });
    },
  });
}
