import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const g = globalThis as { window?: unknown; __KESTRIN_IPC__?: unknown };

describe('save_file in the desktop program', () => {
  let calls: [string, Record<string, unknown>][];
  let answer: () => Promise<unknown>;

  beforeEach(() => {
    vi.resetModules();
    calls = [];
    g.window = globalThis;
    g.__KESTRIN_IPC__ = {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        return answer();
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

  it('passes on the reason a save failed', async () => {
    answer = async () => {
      throw new Error('The file was not saved: cannot write /x/Article.csv: No space left on device');
    };
    const { save_file } = await import('./download.ts');
    await expect(save_file('Article.csv', 'x', 'text/csv')).rejects.toBe('The file was not saved: cannot write /x/Article.csv: No space left on device');
  });
});
