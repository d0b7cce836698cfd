import { describe, expect, it } from 'vitest';
import { failure_message, server_message, status_line, status_message } from './failure.ts';

describe('the line of a failed reply', () => {
  it.each([
    // The database's own error reply, over HTTP/1.1 with its reason phrase.
    [422, 'Unprocessable Entity', '{"error":[{"message":"invalid where filter: no such prop"}]}', 'Weaviate returned 422 Unprocessable Entity: invalid where filter: no such prop'],
    // Over HTTP/2 the reply has no reason phrase: the standard one stands in.
    [422, '', '{"error":[{"message":"bad"}]}', 'Weaviate returned 422 Unprocessable Entity: bad'],
    [502, '', '', 'Weaviate returned 502 Bad Gateway'],
    [404, 'Not Found', '', 'Weaviate returned 404 Not Found'],
    // A refusal before any handler runs: {"code","message"}.
    [401, 'Unauthorized', '{"code":401,"message":"anonymous access not enabled"}', 'Weaviate returned 401 Unauthorized: anonymous access not enabled'],
    // Several messages (a batch refusal), and GraphQL's shape.
    [400, 'Bad Request', '{"error":[{"message":"first"},{"message":" second "}]}', 'Weaviate returned 400 Bad Request: first; second'],
    [400, '', '{"errors":[{"message":"Cannot query field"}]}', 'Weaviate returned 400 Bad Request: Cannot query field'],
    // Bodies without the server's words add nothing.
    [500, 'Internal Server Error', '<html>proxy</html>', 'Weaviate returned 500 Internal Server Error'],
    [500, 'Internal Server Error', '{"error":[]}', 'Weaviate returned 500 Internal Server Error'],
    [500, 'Internal Server Error', '{"error":[{"message":""}]}', 'Weaviate returned 500 Internal Server Error'],
    [503, 'Service Unavailable', 'null', 'Weaviate returned 503 Service Unavailable'],
    // A refusal of a server with access control: the permission it lacks, in short, after its words.
    [403, 'Forbidden', '{"error":[{"message":"rbac: authorization, forbidden action: user \'bob\' has insufficient permissions to update_data [[Domain: data, Collection: Article, Tenant: *, Object: *]]"}]}',
      "Weaviate returned 403 Forbidden: rbac: authorization, forbidden action: user 'bob' has insufficient permissions to update_data [[Domain: data, Collection: Article, Tenant: *, Object: *]]. Missing permission: update_data (Collection: Article)."],
    [403, 'Forbidden', '{"error":[{"message":"user \'bob\' has insufficient permissions to read_cluster [[Domain: cluster]]"}]}',
      "Weaviate returned 403 Forbidden: user 'bob' has insufficient permissions to read_cluster [[Domain: cluster]]. Missing permission: read_cluster."],
    // A status without a standard phrase and no text: no trailing blank.
    [599, '', '', 'Weaviate returned 599'],
  ])('%i %j with %j', (status, statusText, body, expected) => {
    expect(status_message({ status, statusText }, body)).toBe(expected);
  });

  it.each([
    ['{"error":[{"message":"forbidden: user x has no permission"}]}', 'forbidden: user x has no permission'],
    ['{"code":403,"message":"forbidden"}', 'forbidden'],
    ['["message"]', null],
    ['{"message":5}', null],
    ['{"error":[]}', null],
    ['not json', null],
  ])('the server message of %s', (text, expected) => {
    expect(server_message(text)).toBe(expected);
  });

  it('the status line of any reply: its own reason, else the standard one, else the status alone', () => {
    expect([status_line({ status: 404, statusText: 'Nope' }), status_line({ status: 429, statusText: '' }), status_line({ status: 299, statusText: ' ' })])
      .toEqual(['404 Nope', '429 Too Many Requests', '299']);
  });

  it('a failure without a message reads as the fallback', () => {
    expect([failure_message(new Error(''), 'F'), failure_message('refused', 'F'), failure_message(42, 'F')]).toEqual(['F', 'refused', 'F']);
  });
});
