// The keys of saved connections in the desktop program's system keyring, through its native commands. In a
// browser tab or extension there is no keyring and keys are never stored.

import { load_native_invoke } from '../transport/http_fetch.ts';

export type KeyKind = 'api_key' | 'provider_key';
export type Keys = Record<KeyKind, string>;
const KINDS: readonly KeyKind[] = ['api_key', 'provider_key'];

async function keyring(): Promise<(command: string, args: Record<string, unknown>) => Promise<unknown>> {
  const invoke = await load_native_invoke();
  if (!invoke) throw new Error('Keys are kept only by the desktop program.');
  return invoke;
}

/** Keeps the connection's keys: a non-empty one is stored (replacing the one before), an empty one removed. */
export async function store_keys(connection: string, name: string, keys: Keys): Promise<void> {
  const invoke = await keyring();
  // Removing both first leaves no key of a kind that is now empty.
  await invoke('native_secret_delete', { connection });
  for (const kind of KINDS) {
    const secret = keys[kind].trim();
    if (secret === '') continue;
    const label = `Kestrin DB: ${name} (${kind === 'api_key' ? 'API key' : 'OpenAI API key'})`;
    await invoke('native_secret_store', { connection, kind, label, secret });
  }
}

/** The connection's keys ('' for a kind not stored). */
export async function read_keys(connection: string): Promise<Keys> {
  const invoke = await keyring();
  const keys: Keys = { api_key: '', provider_key: '' };
  for (const kind of KINDS) {
    const secret = await invoke('native_secret_read', { connection, kind });
    if (typeof secret === 'string') keys[kind] = secret;
  }
  return keys;
}

export async function delete_keys(connection: string): Promise<void> {
  await (await keyring())('native_secret_delete', { connection });
}
