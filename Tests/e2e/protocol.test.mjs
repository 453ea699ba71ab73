// The wire as a peer sees it, byte for byte: framing, errors and the end of the connection.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { runRaw, temporaryHome } from './support.mjs';

test('requests are answered in order, one line each, and end of input exits 0 with nothing more', async (t) => {
  const input = [
    '{"jsonrpc":"2.0","id":"call-before-init","method":"tools/call","params":{"name":"no/such"}}\r',
    '',
    '{"jsonrpc":"2.0","method":"notifications/initialized"}',
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"raw","version":"0"}}}',
    '{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}}',
    '{"jsonrpc":"2.0","id":2,"method":"prompts/list"}',
    '{"jsonrpc":"2.0","id":3,"method":',
    '[{"jsonrpc":"2.0","id":4,"method":"ping"}]',
    '{"jsonrpc":"2.0","id":5.5,"method":"ping"}',
    '',
  ].join('\n');
  const { code, signal, stdout, stderr } = await runRaw(await temporaryHome(t), input);

  assert.deepEqual({ code, signal, stderr }, { code: 0, signal: null, stderr: '' });
  const lines = stdout.split('\n');
  assert.equal(lines.pop(), '', 'every message ends with a line feed');
  assert.equal(lines.length, 6);
  assert.equal(lines[0], '{"id":"call-before-init","jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool: no/such","type":"text"}],"isError":true}}');
  const initialize = JSON.parse(lines[1]);
  assert.equal(initialize.result.protocolVersion, '2024-11-05');
  assert.deepEqual(Object.keys(initialize), ['id', 'jsonrpc', 'result']);
  assert.equal(lines[2], '{"error":{"code":-32601,"data":{"detail":"Unknown method: prompts/list"},"message":"Method not found: Unknown method: prompts/list"},"id":2,"jsonrpc":"2.0"}');
  assert.equal(lines[3], '{"error":{"code":-32700,"message":"Parse error: Invalid JSON"},"id":null,"jsonrpc":"2.0"}');
  assert.equal(lines[4], '{"error":{"code":-32600,"data":{"detail":"Batch requests are not supported"},"message":"Invalid Request: Batch requests are not supported"},"id":null,"jsonrpc":"2.0"}');
  assert.equal(lines[5], '{"id":5.5,"jsonrpc":"2.0","result":{}}');
});

test('an immediately closed input exits 0 without output', async (t) => {
  assert.deepEqual(await runRaw(await temporaryHome(t), ''), { code: 0, signal: null, stdout: '', stderr: '' });
});
