// Writing a file for the user: in the desktop program through the window's save dialog, in a browser
// through the file system access API's save picker where there is one, else as a download. A file is
// written piece by piece as its text is produced (`open_save`), or handed over whole (`save_file`); a
// save that is cancelled or fails leaves no file behind.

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

/** The contents as pieces, in order. */
async function* pieces(contents: SaveContents): AsyncGenerator<string> {
  if (typeof contents === 'string') yield contents;
  else yield* contents;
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
  const target = await native_target(invoke, name);
  if (target === 'cancelled') return 'cancelled';
  try {
    for await (const part of pieces(contents)) await target.write(part);
  } catch (failure) {
    await target.abort();
    throw failure;
  }
  return target.finish();
}

/** A file being written: pieces appended in order, then finished, or abandoned with nothing left behind. */
export interface SaveTarget {
  write(text: string): Promise<void>;
  finish(): Promise<SaveOutcome>;
  /** Drops what was written: the chosen name keeps what it had, or no file is there. */
  abort(): Promise<void>;
}

/** Asks where to save a file named `name`: a target to write it to, or "cancelled" when none was chosen. */
export type OpenSave = (name: string, type: string) => Promise<SaveTarget | 'cancelled'>;

/** The file system access API's save picker, where the browser has one (Chromium on the desktop). */
interface FileHandle {
  createWritable(): Promise<{ write(text: string): Promise<void>; close(): Promise<void>; abort(): Promise<void> }>;
  remove?(): Promise<void>;
}
type SavePicker = (options: { suggestedName: string }) => Promise<FileHandle>;

/**
 * Text held in the page before it is folded into a blob. The page's memory then holds at most this much
 * of a downloaded file: the blobs' contents belong to the browser, which may keep them on disk.
 */
const BLOB_FOLD_LENGTH = 1 << 23;

/** A download built from parts as they are produced, handed over when finished. */
function blob_target(name: string, type: string): SaveTarget {
  let blobs: Blob[] = [];
  let pending: string[] = [];
  let held = 0;
  const fold = () => {
    if (pending.length > 0) blobs.push(new Blob(pending, { type }));
    pending = [];
    held = 0;
  };
  return {
    async write(text) {
      pending.push(text);
      held += text.length;
      if (held >= BLOB_FOLD_LENGTH) fold();
    },
    async finish() {
      fold();
      download_file(name, blobs, type);
      return 'saved';
    },
    async abort() {
      blobs = [];
      pending = [];
    },
  };
}

/** A file chosen in the save picker, written through its writable stream (which replaces the file only when closed). */
async function picker_target(pick: SavePicker, name: string): Promise<SaveTarget | 'cancelled'> {
  let handle: FileHandle;
  try {
    handle = await pick({ suggestedName: name });
  } catch (failure) {
    if (failure instanceof DOMException && failure.name === 'AbortError') return 'cancelled';
    throw failure;
  }
  const stream = await handle.createWritable();
  return {
    write: (text) => stream.write(text),
    async finish() {
      await stream.close();
      return 'saved';
    },
    async abort() {
      await stream.abort().catch(() => undefined);
      // The picker made the file when it was chosen: an unfinished save removes it.
      await handle.remove?.().catch(() => undefined);
    },
  };
}

/** A file of the desktop program: chosen in its save dialog, each piece appended as it comes, renamed into place when finished. */
async function native_target(invoke: NonNullable<Awaited<ReturnType<typeof load_native_invoke>>>, name: string): Promise<SaveTarget | 'cancelled'> {
  const begun = await invoke('native_save_begin', { name });
  if (begun === 'cancelled') return 'cancelled';
  const id = (begun as { id?: unknown } | null)?.id;
  if (typeof id !== 'string') throw NO_ANSWER;
  return {
    async write(text) {
      for (const chunk of split_text(text, SAVE_CHUNK_LENGTH)) await invoke('native_save_append', { id, chunk });
    },
    finish: async () => outcome_of(await invoke('native_save_finish', { id })),
    async abort() {
      await invoke('native_save_abort', { id }).catch(() => undefined);
    },
  };
}

/**
 * Asks where to save a file that is written as it is produced. In a browser the save picker has to be
 * called while the page still holds the user's click, so this is called before anything is read.
 */
export async function open_save(name: string, type: string): Promise<SaveTarget | 'cancelled'> {
  const invoke = await load_native_invoke();
  if (invoke) return native_target(invoke, name);
  const pick = (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  return pick ? picker_target(pick.bind(globalThis), name) : blob_target(name, type);
}
