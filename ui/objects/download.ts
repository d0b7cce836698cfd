// Handing a finished file to the user: in the desktop program through the window's save dialog, in a
// browser as a download. Nothing is handed over before the whole file is written, so an export that is
// cancelled or fails leaves no file behind.

import { load_native_invoke } from '../transport/http_fetch.ts';

export type SaveOutcome = 'saved' | 'cancelled';
export type SaveFile = (name: string, text: string, type: string) => Promise<SaveOutcome>;

export function download_file(name: string, parts: BlobPart[], type: string): void {
  const url = URL.createObjectURL(new Blob(parts, { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the data once the click returned; the address is freed a moment later.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/**
 * Saves `text`, offering `name`: the desktop program asks where in its save dialog and writes only the
 * file the user chose ("cancelled" when they did not choose one); a browser downloads it.
 */
export async function save_file(name: string, text: string, type: string): Promise<SaveOutcome> {
  const invoke = await load_native_invoke();
  if (!invoke) {
    download_file(name, [text], type);
    return 'saved';
  }
  return (await invoke('native_save_file', { name, contents: text })) === 'cancelled' ? 'cancelled' : 'saved';
}
