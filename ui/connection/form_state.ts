// The connection form's part: what the user typed, and the state of the connect it starts.

import { DEFAULT_ENDPOINT, type ConnectionType } from '../database/endpoint.ts';
import { define_part } from '../state/store.ts';

export interface FormState {
  endpoint_text: string;
  connection_type: ConnectionType;
  api_key: string;
  show_api_key: boolean;
  provider_api_key: string;
  show_provider_key: boolean;
  provider_base_url: string;
  /** A PEM file of certificate authorities the desktop program trusts for this database, besides its own list and the system's. */
  ca_file: string;
  connecting: boolean;
  connection_error: string;
}

export const form_part = define_part<FormState>('connection', (env) => {
  const override = env.default_url_override;
  return {
    endpoint_text: typeof override === 'string' && override !== '' ? override : DEFAULT_ENDPOINT,
    connection_type: 'local',
    api_key: '',
    show_api_key: false,
    provider_api_key: '',
    show_provider_key: false,
    provider_base_url: '',
    ca_file: '',
    connecting: false,
    connection_error: '',
  };
});
