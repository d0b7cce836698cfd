import { describe, expect, it } from 'vitest';
import { read_native_reply } from './records.ts';

describe('read_native_reply', () => {
  it.each([
    [{ ok: true, status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' }, body: 'hi' }, { ok: true, status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' }, body: 'hi' }],
    [{ status: 404, headers: {}, body_url: 'http://127.0.0.1:1/b/1' }, { ok: false, status: 404, statusText: '', headers: {}, body_url: 'http://127.0.0.1:1/b/1' }],
    [{ status: 204, headers: null, body: null }, { ok: true, status: 204, statusText: '', headers: {} }],
    [{ error: 'certificate verify failed' }, { ok: false, status: 0, statusText: '', headers: {}, error: 'certificate verify failed' }],
  ])('reads %j', (value, expected) => {
    expect(read_native_reply(value)).toEqual(expected);
  });

  it.each([
    [null, 'the reply is not an object'],
    ['{"status":200}', 'the reply is not an object'],
    [{ status: '200' }, 'the status is not a number'],
    [{ status: 200.5 }, 'the status is not a number'],
    [{ status: 200, headers: { n: 7 } }, 'the headers are not texts'],
    [{ status: 200, headers: [] }, 'the headers are not texts'],
    [{ status: 200, body: 7 }, 'the body is not a text'],
    [{ status: 200, body_url: {} }, 'the body address is not a text'],
  ])('refuses %j', (value, what) => {
    expect(() => read_native_reply(value)).toThrow(`Unexpected reply from the desktop program: ${what}.`);
  });
});
