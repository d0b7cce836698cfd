import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SAVE_CHUNK_LENGTH, split_text } from './download.ts';

const g = globalThis as { window?: unknown; __KESTRIN_IPC__?: unknown };

describe('save_file in the desktop program', () => {
  let calls: [string, Record<string, unknown>][];
  let answer: (command: string, args: Record<string, unknown>) => Promise<unknown>;

  beforeEach(() => {
    vi.resetModules();
    calls = [];
    g.window = globalThis;
    g.__KESTRIN_IPC__ = {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        return answer(command, args);
      },
    };
  });
  afterEach(() => {
    delete g.__KESTRIN_IPC__;
    delete g.window;
  });

  it.each([
    ['saved', 'saved'],
    ['cancelled', 'cancelled'],
  ])('sends the name and the text, never a path, and answers %s', async (reply, outcome) => {
    answer = async () => reply;
    const { save_file } = await import('./download.ts');
    await expect(save_file('Article.csv', 'id\r\n1\r\n', 'text/csv')).resolves.toBe(outcome);
    expect(calls).toEqual([['native_save_file', { name: 'Article.csv', contents: 'id\r\n1\r\n' }]]);
  });

  it.each([
    ['no answer (a reply the web view dropped)', undefined],
    ['null', null],
    ['another text', 'ok'],
    ['an object', {}],
  ])('counts only an explicit "saved" as saved: %s is a failure', async (_what, reply) => {
    answer = async () => reply;
    const { save_file } = await import('./download.ts');
    await expect(save_file('Article.csv', 'x', 'text/csv')).rejects.toBe('The file was not saved: the desktop program did not confirm the save');
  });

  it('passes on the reason a save failed', async () => {
    answer = async () => {
      throw new Error('The file was not saved: cannot write /x/Article.csv: No space left on device');
    };
    const { save_file } = await import('./download.ts');
    await expect(save_file('Article.csv', 'x', 'text/csv')).rejects.toBe('The file was not saved: cannot write /x/Article.csv: No space left on device');
  });

  /** Answers a save in pieces as the program does, and collects the pieces. */
  function program(fail_at = -1, ...finish: unknown[]): string[] {
    const chunks: string[] = [];
    answer = async (command, args) => {
      if (command === 'native_save_begin') return { id: 'save-1' };
      if (command === 'native_save_append') {
        if (chunks.length === fail_at) throw 'The file was not saved: cannot write /x/A.jsonl: No space left on device';
        chunks.push(args.chunk as string);
        return null;
      }
      if (command === 'native_save_finish') return finish.length > 0 ? finish[0] : 'saved';
      return null;
    };
    return chunks;
  }

  it('sends a large text in pieces of bounded size that make up the text, then finishes', async () => {
    const chunks = program();
    const text = 'a'.repeat(SAVE_CHUNK_LENGTH * 2 + 5);
    const { save_file } = await import('./download.ts');
    await expect(save_file('A.jsonl', text, 'application/x-ndjson')).resolves.toBe('saved');
    expect(chunks.map((c) => c.length)).toEqual([SAVE_CHUNK_LENGTH, SAVE_CHUNK_LENGTH, 5]);
    expect(chunks.join('')).toBe(text);
    expect(calls.map(([command]) => command)).toEqual(['native_save_begin', 'native_save_append', 'native_save_append', 'native_save_append', 'native_save_finish']);
    expect(calls[0]).toEqual(['native_save_begin', { name: 'A.jsonl' }]);
  });

  it('takes its contents as pieces produced one after another', async () => {
    const chunks = program();
    async function* rows() {
      yield '{"id":1}\n';
      yield '{"id":2}\n';
    }
    const { save_file } = await import('./download.ts');
    await expect(save_file('A.jsonl', rows(), 'application/x-ndjson')).resolves.toBe('saved');
    expect(chunks).toEqual(['{"id":1}\n', '{"id":2}\n']);
  });

  it.each([
    ['a piece the program could not write', () => ['x', 'y', 'z'], 1, 'The file was not saved: cannot write /x/A.jsonl: No space left on device'],
    ['contents that fail while being produced', function* () { yield 'x'; throw 'Export failed'; }, -1, 'Export failed'],
  ])('drops the unfinished file after %s', async (_what, contents, fail_at, message) => {
    program(fail_at);
    const { save_file } = await import('./download.ts');
    await expect(save_file('A.jsonl', contents(), 'application/x-ndjson')).rejects.toBe(message);
    expect(calls.at(-1)).toEqual(['native_save_abort', { id: 'save-1' }]);
    expect(calls.some(([command]) => command === 'native_save_finish')).toBe(false);
  });

  it('a cancelled dialog sends no piece; a finish without "saved" is a failure', async () => {
    answer = async () => 'cancelled';
    const { save_file } = await import('./download.ts');
    await expect(save_file('A.jsonl', ['x'], 'text/csv')).resolves.toBe('cancelled');
    expect(calls).toEqual([['native_save_begin', { name: 'A.jsonl' }]]);
    program(-1, undefined);
    await expect(save_file('A.jsonl', ['x'], 'text/csv')).rejects.toBe('The file was not saved: the desktop program did not confirm the save');
  });
});

describe('split_text', () => {
  it.each([
    ['', 3, []],
    ['abcdefg', 3, ['abc', 'def', 'g']],
    ['ab😀cd', 3, ['ab', '😀c', 'd']],  // the pair is not split
    ['😀😀', 1, ['\ud83d', '\ude00', '\ud83d', '\ude00']],  // pieces of one unit cannot keep pairs
  ])('%j in pieces of %i', (text, length, expected) => {
    expect([...split_text(text, length)]).toEqual(expected);
  });
});

describe('open_save', () => {
  const g2 = globalThis as { window?: unknown; __KESTRIN_IPC__?: unknown; showSaveFilePicker?: unknown };
  let log: unknown[];
  beforeEach(() => {
    vi.resetModules();
    log = [];
  });
  afterEach(() => {
    delete g2.showSaveFilePicker;
    delete g2.__KESTRIN_IPC__;
    delete g2.window;
  });

  /** A save picker whose file records what becomes of it; `refuse` is what the picker throws instead. */
  function picker(refuse?: unknown) {
    g2.showSaveFilePicker = async (options: unknown) => {
      log.push(['pick', options]);
      if (refuse) throw refuse;
      return {
        createWritable: async () => ({
          write: async (text: string) => void log.push(['write', text]),
          close: async () => void log.push('close'),
          abort: async () => void log.push('abort'),
        }),
        remove: async () => void log.push('remove'),
      };
    };
  }

  it('in a browser with a save picker, writes each piece to the chosen file and closes it when finished', async () => {
    picker();
    const { open_save } = await import('./download.ts');
    const target = await open_save('A.jsonl', 'application/x-ndjson');
    if (target === 'cancelled') throw new Error('not opened');
    await target.write('{"id":1}\n');
    await target.write('{"id":2}\n');
    await expect(target.finish()).resolves.toBe('saved');
    expect(log).toEqual([['pick', { suggestedName: 'A.jsonl' }], ['write', '{"id":1}\n'], ['write', '{"id":2}\n'], 'close']);
  });

  it('an abandoned file of the save picker is dropped and removed', async () => {
    picker();
    const { open_save } = await import('./download.ts');
    const target = await open_save('A.csv', 'text/csv');
    if (target === 'cancelled') throw new Error('not opened');
    await target.write('x');
    await target.abort();
    expect(log.slice(2)).toEqual(['abort', 'remove']);
  });

  it.each([
    ['a closed picker is a cancelled save', new DOMException('The user aborted a request.', 'AbortError'), 'cancelled'],
    ['a refused picker is a failure', new DOMException('Must be handling a user gesture.', 'SecurityError'), 'Must be handling a user gesture.'],
  ])('%s', async (_what, refusal, outcome) => {
    picker(refusal);
    const { open_save } = await import('./download.ts');
    const opened = open_save('A.csv', 'text/csv');
    if (outcome === 'cancelled') await expect(opened).resolves.toBe('cancelled');
    else await expect(opened).rejects.toThrow(outcome);
  });

  it('in the desktop program, appends each piece in bounded messages to the file chosen in its dialog, or drops it', async () => {
    g2.window = globalThis;
    g2.__KESTRIN_IPC__ = {
      invoke: async (command: string, args: Record<string, unknown>) => {
        log.push([command, typeof args.chunk === 'string' ? args.chunk.length : args]);
        return command === 'native_save_begin' ? { id: 's' } : command === 'native_save_finish' ? 'saved' : null;
      },
    };
    const { open_save } = await import('./download.ts');
    const target = await open_save('A.jsonl', 'application/x-ndjson');
    if (target === 'cancelled') throw new Error('not opened');
    await target.write('a'.repeat(SAVE_CHUNK_LENGTH + 1));
    await target.abort();
    expect(log).toEqual([['native_save_begin', { name: 'A.jsonl' }], ['native_save_append', SAVE_CHUNK_LENGTH], ['native_save_append', 1], ['native_save_abort', { id: 's' }]]);
  });
});
