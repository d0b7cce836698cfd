// Command-line entry: starts the sandbox server and keeps it running until interrupted.

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { DEFAULT_MAX_BODY_BYTES, DEFAULT_PORT, startSandbox } from './server.js';

const USAGE = `Usage: npm run sandbox -- [options]
  --port N            port to listen on (default ${DEFAULT_PORT}; 0 picks a free one)
  --host ADDR         address to bind (default 127.0.0.1, loopback only)
  --demo              load the demo collections
  --api-keys K1,K2    turn API-key authentication on (also SANDBOX_API_KEYS)
  --anonymous         with keys set, still serve requests without credentials
  --no-auto-schema    refuse unknown classes and properties instead of adding them
  --tls-cert FILE     serve HTTPS with this PEM certificate ...
  --tls-key FILE      ... and this PEM private key
  --max-body-bytes N  largest request body accepted (default ${DEFAULT_MAX_BODY_BYTES})
  --fixtures DIR      folder served under /__sandbox/fixtures/
  --openai-key KEY    key the text2vec-openai module uses when a request has none (also OPENAI_APIKEY)`;

function main(): Promise<void> | void {
  const { values } = parseArgs({
    options: {
      port: { type: 'string' },
      host: { type: 'string' },
      demo: { type: 'boolean' },
      'api-keys': { type: 'string' },
      anonymous: { type: 'boolean' },
      'no-auto-schema': { type: 'boolean' },
      'tls-cert': { type: 'string' },
      'tls-key': { type: 'string' },
      'max-body-bytes': { type: 'string' },
      fixtures: { type: 'string' },
      'openai-key': { type: 'string' },
      help: { type: 'boolean', short: 'h' },
    },
  });
  if (values.help) {
    console.log(USAGE);
    return;
  }
  if (Boolean(values['tls-cert']) !== Boolean(values['tls-key'])) throw new Error('--tls-cert and --tls-key go together');
  const keys = (values['api-keys'] ?? process.env.SANDBOX_API_KEYS ?? '').split(',').map((k) => k.trim()).filter(Boolean);
  return startSandbox({
    port: values.port === undefined ? DEFAULT_PORT : Number(values.port),
    host: values.host,
    demo: values.demo ?? false,
    apiKeys: keys,
    anonymousAccess: values.anonymous ?? false,
    autoSchema: !values['no-auto-schema'],
    tls: values['tls-cert'] ? { cert: fs.readFileSync(values['tls-cert'], 'utf8'), key: fs.readFileSync(values['tls-key']!, 'utf8') } : undefined,
    maxBodyBytes: values['max-body-bytes'] ? Number(values['max-body-bytes']) : undefined,
    fixturesDir: values.fixtures,
    openaiApiKey: values['openai-key'] ?? process.env.OPENAI_APIKEY,
  }).then((sandbox) => {
    console.log(`Sandbox listening at ${sandbox.url}${keys.length ? ' (API-key authentication on)' : ''}`);
    const stop = () => void sandbox.close().then(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  });
}

Promise.resolve()
  .then(main)
  .catch((e: unknown) => {
    console.error(`sandbox: ${e instanceof Error ? e.message : String(e)}`);
    process.exit(1);
  });
