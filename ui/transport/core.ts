// The script side of the desktop shell's command bridge. The build emits this module as its
// own chunk; the page loads it only inside the desktop shell.

import './records.ts';

/**
 * Invokes a native command. Resolves to the command's result; rejects with the shell's
 * rejection text (a text, not an error object), as callers show it unchanged.
 */
export async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  const ipc = globalThis.__KESTRIN_IPC__;
  if (!ipc) throw 'The desktop shell bridge is not available';
  try {
    return await ipc.invoke(command, args);
  } catch (rejection) {
    throw rejection instanceof Error ? rejection.message : String(rejection);
  }
}
