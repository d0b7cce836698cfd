// The interface's structure, held as tests: no import circle, no two folders that import each other, the
// state folder below every view, and each part of the state written only from the folder that owns it.

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const ROOT = dirname(new URL(import.meta.url).pathname);
/** The folders of the views; `state/` may import none of them. */
const VIEWS = ['aliases', 'backups', 'collection_changes', 'connection', 'copy', 'frame', 'insert', 'objects', 'query', 'schema', 'statistics', 'tenants', 'users'];

function source_files(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'public' ? [] : source_files(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && entry.name !== 'test_workbench.ts' ? [path] : [];
  });
}

const files = source_files(ROOT);
const text = new Map(files.map((file) => [file, readFileSync(file, 'utf8')]));
/** Every import of another interface file, type-only ones included. */
const imports = new Map(
  files.map((file) => [
    file,
    [...text.get(file)!.matchAll(/(?:import|export)\s[^'"]*?from\s+'(\.[^']+)'/g)].map((m) => resolve(dirname(file), m[1]!)).filter((target) => text.has(target)),
  ]),
);
const folder = (file: string): string => relative(ROOT, dirname(file)) || '.';
const name = (file: string): string => relative(ROOT, file);

describe('structure of the interface', () => {
  it('has no import circle', () => {
    const circles: string[] = [];
    const state = new Map<string, 'open' | 'done'>();
    const visit = (file: string, path: string[]) => {
      if (state.get(file) === 'done') return;
      if (state.get(file) === 'open') {
        circles.push([...path.slice(path.indexOf(file)), file].map(name).join(' > '));
        return;
      }
      state.set(file, 'open');
      for (const target of imports.get(file)!) visit(target, [...path, file]);
      state.set(file, 'done');
    };
    for (const file of files) visit(file, []);
    expect(circles).toEqual([]);
  });

  it('has no two folders that import each other, and the state imports no view', () => {
    const pairs = new Set<string>();
    for (const [file, targets] of imports) for (const target of targets) if (folder(file) !== folder(target)) pairs.add(`${folder(file)} > ${folder(target)}`);
    const mutual = [...pairs].filter((pair) => {
      const [a, b] = pair.split(' > ');
      return a! < b! && pairs.has(`${b} > ${a}`);
    });
    expect(mutual).toEqual([]);
    expect([...pairs].filter((pair) => pair.startsWith('state > ') && (VIEWS.includes(pair.slice(8)) || pair.endsWith(' > .')))).toEqual([]);
  });

  it('writes each part of the state only from the folder that defines it', () => {
    const owners = new Map<string, string>();
    for (const [file, source] of text) for (const m of source.matchAll(/export const (\w+_part) = define_part/g)) owners.set(m[1]!, folder(file));
    expect(owners.size).toBeGreaterThan(5);
    const foreign: string[] = [];
    for (const [file, source] of text) {
      if (folder(file) === '.') continue; // the assembly of the whole record above the views
      for (const line of source.split('\n')) {
        if (/^\s*import\b/.test(line)) continue;
        for (const m of line.matchAll(/\b(\w+_part)\b/g)) {
          const owner = owners.get(m[1]!);
          const before = line.slice(0, m.index);
          const reads = /(\.read\(|use_part\(\w+\.store, |\.watch\()$/.test(before);
          if (owner !== undefined && owner !== folder(file) && !reads) foreign.push(`${name(file)}: ${line.trim()}`);
        }
      }
    }
    expect(foreign).toEqual([]);
  });
});
