// Handing a finished file to the user: in the desktop program through the window's save dialog, in a
// browser as a download. Nothing is handed over before the whole file is written, so an export that is
// cancelled or fails leaves no file behind.

import { load_native_invoke } from '../transport/http_fetch.ts';

export type SaveOutcome = 'saved' | 'cancelled';
/** A file's text: whole, or in pieces produced one after another (so a large file need not be held twice). */
export type SaveContents = string | Iterable<string> | AsyncIterable<string>;
export type SaveFile = (name: string, contents: SaveContents, type: string) => Promise<SaveOutcome>;

/**
 * The most text one message to the desktop program carries (UTF-16 code units). A larger file goes over in
 * pieces of this size, each written to the file as it arrives: one large message would be parsed in one go
 * on the window's thread, which stops the window meanwhile, and held whole in memory on both sides.
 */
export const SAVE_CHUNK_LENGTH = 1 << 20;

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

/** `text` in pieces of at most `length` code units, never splitting a surrogate pair. */
export function* split_text(text: string, length: number): Generator<string> {
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + length, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && end - start > 1 && last >= 0xd800 && last <= 0xdbff) end -= 1;
    yield text.slice(start, end);
    start = end;
  }
}

/** The contents as pieces of at most SAVE_CHUNK_LENGTH code units. */
async function* pieces(contents: SaveContents): AsyncGenerator<string> {
  if (typeof contents === 'string') {
    yield* split_text(contents, SAVE_CHUNK_LENGTH);
    return;
  }
  for await (const part of contents) yield* split_text(part, SAVE_CHUNK_LENGTH);
}

const NO_ANSWER = 'The file was not saved: the desktop program did not confirm the save';

/** Only the program's explicit answers count; anything else (a reply the web view lost) is a failure. */
function outcome_of(answer: unknown): SaveOutcome {
  if (answer === 'saved' || answer === 'cancelled') return answer;
  throw NO_ANSWER;
}

/**
 * Saves the contents, offering `name`: the desktop program asks where in its save dialog and writes only
 * the file the user chose ("cancelled" when they did not choose one); a browser downloads it. A text of
 * more than SAVE_CHUNK_LENGTH, or contents in pieces, go to the program piece by piece, each sent once the
 * one before is written.
 */
export async function save_file(name: string, contents: SaveContents, type: string): Promise<SaveOutcome> {
  const invoke = await load_native_invoke();
  if (!invoke) {
    const parts: string[] = [];
    for await (const part of pieces(contents)) parts.push(part);
    download_file(name, parts, type);
    return 'saved';
  }
  if (typeof contents === 'string' && contents.length <= SAVE_CHUNK_LENGTH) {
    return outcome_of(await invoke('native_save_file', { name, contents }));
  }
  const begun = await invoke('native_save_begin', { name });
  if (begun === 'cancelled') return 'cancelled';
  const id = (begun as { id?: unknown } | null)?.id;
  if (typeof id !== 'string') throw NO_ANSWER;
  try {
    for await (const chunk of pieces(contents)) await invoke('native_save_append', { id, chunk });
  } catch (failure) {
    // The program drops the unfinished file: the chosen name keeps what it had.
    await invoke('native_save_abort', { id }).catch(() => undefined);
    throw failure;
  }
  return outcome_of(await invoke('native_save_finish', { id }));
}
