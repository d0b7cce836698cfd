// The least an import must do in the page, as a script for the benchmark page: parse the CSV with
// papaparse, write the rows as indented JSON, and create the editor's document from that text.

import { EditorState } from '@codemirror/state';
import Papa from 'papaparse';

(globalThis as { __import_baseline?: (csv: string) => number }).__import_baseline = (csv) => {
  const start = performance.now();
  const rows = Papa.parse<Record<string, string>>(csv, { header: true, skipEmptyLines: true }).data;
  const text = JSON.stringify(rows, null, 2);
  const doc = EditorState.create({ doc: text }).doc;
  const ms = performance.now() - start;
  if (doc.lines !== text.split('\n').length) throw new Error('the document lost lines');
  return ms;
};
