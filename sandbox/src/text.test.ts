import { describe, expect, it } from 'vitest';
import type { ClassDef } from './model.js';
import { stopwordsFor, tokenize } from './text.js';

describe('tokenize', () => {
  it.each([
    ['word', "Hello, World! it's 3D-ready", ['hello', 'world', 'it', 's', '3d', 'ready']],
    ['word', 'Größe café—NAÏVE ΟΔΟΣ', ['größe', 'café', 'naïve', 'οδοσ']],
    ['word', ' ,;- ', []],
    ['lowercase', 'Hello, World!\t X\u00a0y', ['hello,', 'world!', 'x', 'y']],
    ['whitespace', 'Hello, World!  X', ['Hello,', 'World!', 'X']],
    ['field', '  Hello World \n', ['Hello World']],
    ['trigram', 'Ab c!D', ['abc', 'bcd']],
    ['trigram', 'ab', []],
  ] as const)('%s: %j', (tokenization, text, expected) => {
    expect(tokenize(text, tokenization)).toEqual(expected);
  });
});

describe('stopwordsFor', () => {
  const withStopwords = (preset: string, additions: string[] | null, removals: string[] | null) =>
    ({ invertedIndexConfig: { bm25: { b: 0.75, k1: 1.2 }, stopwords: { preset, additions, removals } } }) as ClassDef;

  it.each([
    ['en preset', withStopwords('en', null, null), { the: true, with: true, cat: false }],
    ['additions and removals', withStopwords('en', ['cat'], ['the']), { the: false, with: true, cat: true }],
    ['none preset', withStopwords('none', ['cat'], null), { the: false, with: false, cat: true }],
  ])('%s', (_name, cls, expected) => {
    const words = stopwordsFor(cls);
    for (const [word, isStopword] of Object.entries(expected)) expect(words.has(word), word).toBe(isStopword);
  });

  it('has the 33 words of the en preset', () => {
    expect(stopwordsFor(withStopwords('en', null, null)).size).toBe(33);
  });
});
