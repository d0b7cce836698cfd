// The insert fields follow the navigation: every reset of the collection views refills the editor.
import { describe, expect, it } from 'vitest';
import { test_workbench, state_of, set_state } from '../test_workbench.ts';
import { connect, reload_schema } from '../connection/connect.ts';
import { reset_collection_views, select_collection } from '../state/navigation.ts';
import type { WorkbenchState } from '../workbench_state.ts';
import type { Workbench } from '../state/workbench.ts';
import { insert_template } from './templates.ts';

const A = { class: 'A', properties: [{ name: 'n', dataType: ['int'] }] };
const B = { class: 'B', properties: [{ name: 't', dataType: ['text'] }] };
const DIRTY: Partial<WorkbenchState> = {
  insert_text: 'typed',
  import_source_name: 'x.csv',
  import_notice: 'Created X',
  insert_result: { success_count: 1, failure_count: 0, errors: [] },
  insert_error: 'e',
  import_url_text: 'https://example.org/kept.json',
};

const workbench = (over: Partial<WorkbenchState>): Workbench =>
  test_workbench({ loaded_schema: { classes: [A, B] }, ...DIRTY, ...over }, async () =>
    ({ ok: true, status: 200, statusText: 'OK', headers: { get: () => null }, text: async () => JSON.stringify({ classes: [A, B] }), json: async () => ({ classes: [A, B] }) }));

const insert_fields = (s: WorkbenchState) => [s.insert_text, s.import_source_name, s.import_notice, s.insert_result, s.insert_error, s.import_url_text, s.insert_mode];

describe('resets of the insert fields', () => {
  it.each(['schema', 'object', 'batch'] as const)('select_collection writes the %s template of the new collection', (mode) => {
    const wb = workbench({ insert_mode: mode, current_view: 'insert' });
    select_collection(wb, B);
    expect(insert_fields(state_of(wb))).toEqual([insert_template(mode, B), '', '', null, '', 'https://example.org/kept.json', mode]);
  });

  it('reset_collection_views and a successful connect do the same', async () => {
    const wb = workbench({ insert_mode: 'object' });
    reset_collection_views(wb, A);
    expect(state_of(wb).insert_text).toBe(insert_template('object', A));
    set_state(wb, DIRTY);
    await connect(wb);
    expect(insert_fields(state_of(wb))).toEqual([insert_template('object', A), '', '', null, '', 'https://example.org/kept.json', 'object']);
  });

  it('a refresh or a click on the current collection keeps what the editor holds', async () => {
    const wb = workbench({ insert_mode: 'object', selected_collection_name: 'B' });
    await reload_schema(wb);
    expect(insert_fields(state_of(wb))).toEqual(['typed', 'x.csv', 'Created X', DIRTY.insert_result, 'e', 'https://example.org/kept.json', 'object']);
    select_collection(wb, B);
    expect(state_of(wb).insert_text).toBe('typed');
    select_collection(wb, A);
    expect(state_of(wb).insert_text).toBe(insert_template('object', A));
  });
});
