// Tokenization and stopwords as the real server applies them to text properties
// and to keyword (BM25) queries.

import type { ClassDef } from './model.js';

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

/** Go's unicode.IsSpace: the characters strings.Fields splits on. */
const SPACE_CLASS = '[\\t\\n\\v\\f\\r \\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]';
const SPACE = new RegExp(SPACE_CLASS);
const OUTER_SPACE = new RegExp(`^${SPACE_CLASS}+|${SPACE_CLASS}+$`, 'g');

/**
 * Lower-case one code point at a time, as Go's strings.ToLower does: no
 * context rules (final sigma) and 'İ' maps to a plain 'i'.
 */
function lower(text: string): string {
  let out = '';
  for (const ch of text) out += ch === '\u0130' ? 'i' : ch.toLowerCase();
  return out;
}

/** Split wherever `isSeparator` holds, dropping empty pieces (Go's strings.FieldsFunc). */
function fieldsFunc(text: string, isSeparator: (ch: string) => boolean): string[] {
  const out: string[] = [];
  let current = '';
  for (const ch of text) {
    if (isSeparator(ch)) {
      if (current) out.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  if (current) out.push(current);
  return out;
}

const isSpace = (ch: string): boolean => SPACE.test(ch);

/** Tokens of `text` for one of the real server's tokenization names ("word" when unknown). */
export function tokenize(text: string, tokenization: string | undefined): string[] {
  switch (tokenization) {
    case 'lowercase':
      return fieldsFunc(lower(text), isSpace);
    case 'whitespace':
      return fieldsFunc(text, isSpace);
    case 'field':
      // The real server keeps the whole trimmed value, even when it is empty.
      return [text.replace(OUTER_SPACE, '')];
    case 'trigram': {
      const chars = [...lower(text)].filter((ch) => LETTER_OR_DIGIT.test(ch));
      const grams: string[] = [];
      for (let i = 0; i + 3 <= chars.length; i++) grams.push(chars.slice(i, i + 3).join(''));
      return grams;
    }
    default:
      return fieldsFunc(lower(text), (ch) => !LETTER_OR_DIGIT.test(ch));
  }
}

/** The "en" stopword preset of the real server. */
export const ENGLISH_STOPWORDS: readonly string[] = [
  'a', 'an', 'and', 'are', 'as', 'at', 'be', 'but', 'by', 'for', 'if', 'in', 'into', 'is', 'it',
  'no', 'not', 'of', 'on', 'or', 'such', 'that', 'the', 'their', 'then', 'there', 'these', 'they',
  'this', 'to', 'was', 'will', 'with',
];

/** The class's stopwords: its preset ("en" unless "none") plus additions minus removals. */
export function stopwordsFor(cls: ClassDef): Set<string> {
  const config = cls.invertedIndexConfig?.stopwords;
  const words = new Set<string>(config?.preset === 'none' ? [] : ENGLISH_STOPWORDS);
  for (const word of config?.additions ?? []) words.add(word);
  for (const word of config?.removals ?? []) words.delete(word);
  return words;
}
