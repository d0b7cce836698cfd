import { afterEach, describe, expect, it, vi } from 'vitest';
import { state_of, test_workbench } from '../test_workbench.ts';
import { reply } from '../transport/fake_reply.ts';
import type { HttpFetch } from '../transport/http_fetch.ts';
import { ask_restore, backup_backends, cancel_followed, confirm_restore, create_backup, FOLLOW_MS, load_backups, restored_collections, scope_body, set_backup_form, set_restore_scope, toggle_backup_collection, toggle_restore_collection } from './backups.ts';

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

const SCHEMA = { classes: [{ class: 'Books' }, { class: 'Films' }] };

/**
 * A server with the given modules; a started backup or restore reads STARTED once, then TRANSFERRING, then
 * ends: a restore of a collection that exists fails as the real server says; DELETE cancels.
 */
function database(sent: Sent[], modules: string[], existing: string[] = []): HttpFetch {
  const backups = new Map<string, { classes: string[]; reads: number; status: string; error: string }>();
  const restores = new Map<string, { classes: string[]; reads: number; status: string; error: string }>();
  const progress = (op: { reads: number; status: string }, end: string) => {
    op.reads++;
    if (op.status !== 'CANCELED') op.status = op.reads === 1 ? 'TRANSFERRING' : end;
  };
  return async (target, options) => {
    const path = new URL(String(target)).pathname;
    const method = options?.method ?? 'GET';
    const body = options?.body === undefined ? undefined : JSON.parse(String(options.body));
    sent.push({ method, path, body });
    if (path === '/v1/meta') return reply(200, JSON.stringify({ version: '1.39.3', modules: Object.fromEntries(modules.map((m) => [m, {}])) }));
    if (path === '/v1/schema') return reply(200, JSON.stringify({ classes: [...existing, ...[...restores.values()].flatMap((r) => (r.status === 'SUCCESS' ? r.classes : []))].map((c) => ({ class: c })) }));
    const m = /^\/v1\/backups\/(\w+)(?:\/([\w-]+))?(\/restore)?$/.exec(path);
    if (!m) return reply(404);
    const [, backend, id, restore] = m;
    if (backend !== 'filesystem') return reply(422, JSON.stringify({ error: [{ message: `no backup backend "${backend}"` }] }));
    if (id === undefined && method === 'GET') return reply(200, JSON.stringify([...backups].map(([bid, b]) => ({ id: bid, classes: b.classes, status: b.status, startedAt: '2026-01-01T00:00:00Z' }))));
    if (id === undefined) {
      const classes: string[] = body.include ?? ['Books', 'Films'].filter((c) => !(body.exclude ?? []).includes(c));
      backups.set(body.id, { classes, reads: 0, status: 'STARTED', error: '' });
      return reply(200, JSON.stringify({ id: body.id, backend, classes, status: 'STARTED' }));
    }
    const backup = backups.get(id!)!;
    if (restore && method === 'POST') {
      const classes = body.include ?? backup.classes;
      restores.set(id!, { classes, reads: 0, status: 'STARTED', error: '' });
      return reply(200, JSON.stringify({ id, backend, classes, status: 'STARTED' }));
    }
    const op = restore ? restores.get(id!)! : backup;
    if (method === 'DELETE') {
      op.status = 'CANCELED';
      op.error = 'context canceled';
      return reply(204);
    }
    const clash = restore ? op.classes.find((c) => existing.includes(c)) : undefined;
    progress(op, clash ? 'FAILED' : 'SUCCESS');
    if (clash && op.status === 'FAILED') op.error = `could not restore classes: ["${clash}": error when trying to restore class: class name ${clash} already exists]`;
    return reply(200, JSON.stringify({ id, backend, status: op.status, ...(op.error ? { error: op.error } : {}) }));
  };
}

function workbench(fetch: HttpFetch) {
  return test_workbench({ endpoint_text: 'http://a.test:1', loaded_schema: SCHEMA, selected_collection_name: 'Books' }, fetch);
}

afterEach(() => vi.useRealTimers());

describe('the backends and the collections of a request', () => {
  it('offers a backend for each enabled backup module', () => {
    expect(backup_backends(['backup-filesystem', 'text2vec-openai', 'backup-s3', 'backup-'])).toEqual(['filesystem', 's3']);
  });

  it.each([
    ['all', {}, ['Books', 'Films', 'Songs']],
    ['include', { include: ['Films'] }, ['Films']],
    ['exclude', { exclude: ['Films'] }, ['Books', 'Songs']],
  ] as const)('the scope %s sends %j and restores %j', (scope, body, restored) => {
    expect(scope_body(scope, ['Films'])).toEqual(body);
    expect(restored_collections({ backend: 'filesystem', id: 'b', available: ['Books', 'Films', 'Songs'], scope, chosen: ['Films'] })).toEqual(restored);
  });
});

describe('backups and restores', () => {
  it('without a backup module the view lists no backend and asks no backend', async () => {
    const sent: Sent[] = [];
    const wb = workbench(database(sent, ['text2vec-openai']));
    await load_backups(wb);
    expect(state_of(wb).backup_backends).toEqual([]);
    expect(sent.map((s) => s.path)).toEqual(['/v1/meta']);
  });

  it('a backup of the chosen collections is followed to SUCCESS, then listed', async () => {
    vi.useFakeTimers();
    const sent: Sent[] = [];
    const wb = workbench(database(sent, ['backup-filesystem']));
    await load_backups(wb);
    set_backup_form(wb, { backup_id: ' b1 ', backup_scope: 'include' });
    toggle_backup_collection(wb, 'Films');
    const running = create_backup(wb);
    await vi.waitFor(() => expect(state_of(wb).followed?.status).toBe('STARTED'));
    expect(sent.find((s) => s.method === 'POST')).toEqual({ method: 'POST', path: '/v1/backups/filesystem', body: { id: 'b1', include: ['Films'] } });
    await vi.advanceTimersByTimeAsync(FOLLOW_MS);
    expect(state_of(wb).followed?.status).toBe('TRANSFERRING');
    await vi.advanceTimersByTimeAsync(FOLLOW_MS);
    await running;
    expect(state_of(wb).followed).toEqual({ kind: 'backup', backend: 'filesystem', id: 'b1', collections: ['Films'], status: 'SUCCESS', error: '' });
    expect(state_of(wb).backup_lists.filesystem?.map((b) => [b.id, b.status, b.collections])).toEqual([['b1', 'SUCCESS', ['Films']]]);
  });

  it('a restore of a collection that exists ends FAILED with the server\'s message; one of a missing collection joins the schema', async () => {
    vi.useFakeTimers();
    const sent: Sent[] = [];
    const wb = workbench(database(sent, ['backup-filesystem'], ['Books']));
    await load_backups(wb);
    set_backup_form(wb, { backup_id: 'b2' });
    const backed = create_backup(wb);
    await vi.advanceTimersByTimeAsync(2 * FOLLOW_MS);
    await backed;
    const listed = state_of(wb).backup_lists.filesystem![0]!;
    expect(listed.collections).toEqual(['Books', 'Films']);

    ask_restore(wb, 'filesystem', listed);
    const failing = confirm_restore(wb);
    await vi.advanceTimersByTimeAsync(2 * FOLLOW_MS);
    await failing;
    expect(state_of(wb).followed?.status).toBe('FAILED');
    expect(state_of(wb).followed?.error).toContain('class name Books already exists');

    ask_restore(wb, 'filesystem', listed);
    set_restore_scope(wb, 'include');
    toggle_restore_collection(wb, 'Films');
    const restoring = confirm_restore(wb);
    await vi.advanceTimersByTimeAsync(2 * FOLLOW_MS);
    await restoring;
    expect(sent.filter((s) => s.path.endsWith('/restore') && s.method === 'POST').map((s) => s.body)).toEqual([{}, { include: ['Films'] }]);
    expect(state_of(wb).followed?.status).toBe('SUCCESS');
    expect(state_of(wb).restore_request).toBeNull();
    expect((state_of(wb).loaded_schema as typeof SCHEMA).classes.map((c) => c.class)).toContain('Films');
  });

  it('a running backup is cancelled and followed to CANCELED', async () => {
    vi.useFakeTimers();
    const sent: Sent[] = [];
    const wb = workbench(database(sent, ['backup-filesystem']));
    await load_backups(wb);
    set_backup_form(wb, { backup_id: 'b3' });
    const running = create_backup(wb);
    await vi.waitFor(() => expect(state_of(wb).followed?.status).toBe('STARTED'));
    await cancel_followed(wb);
    expect(sent.at(-1)).toEqual({ method: 'DELETE', path: '/v1/backups/filesystem/b3', body: undefined });
    await vi.advanceTimersByTimeAsync(FOLLOW_MS);
    await running;
    expect(state_of(wb).followed?.status).toBe('CANCELED');
    expect(state_of(wb).followed?.error).toBe('context canceled');
  });
});
