// tolvo-mcp as the official MCP client sees it.
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import { test } from 'node:test';

import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { connect, expectedInstructions, expectedTools, temporaryHome } from './support.mjs';

async function closeAndExpectCleanExit(connection) {
  await connection.client.close();
  assert.deepEqual(await connection.exited, { code: 0, signal: null });
  assert.equal(connection.stderr(), '');
}

test('the client connects and reads the identity, instructions and capabilities', async (t) => {
  const connection = await connect(await temporaryHome(t));
  const { client } = connection;
  assert.deepEqual(client.getServerVersion(), { name: 'tolvo', version: '1.0.0' });
  assert.equal(client.getInstructions(), expectedInstructions);
  assert.equal(Buffer.byteLength(client.getInstructions(), 'utf8'), 523);
  assert.deepEqual(client.getServerCapabilities(), {
    resources: { listChanged: false, subscribe: false },
    tools: { listChanged: false },
  });
  await closeAndExpectCleanExit(connection);
});

test('the 14 tools are listed in table order with their schemas', async (t) => {
  const connection = await connect(await temporaryHome(t));
  const result = await connection.client.listTools();
  assert.deepEqual(result, { tools: expectedTools });
  assert.deepEqual(result.tools.map((tool) => tool.name), [
    'list_projects', 'get_project', 'create_project', 'delete_project', 'list_environments', 'create_environment',
    'delete_environment', 'list_variables', 'get_variable', 'set_variable', 'delete_variable', 'export_env',
    'import_env', 'link_project',
  ]);
  await closeAndExpectCleanExit(connection);
});

test('an unknown tool answers a text result flagged as an error', async (t) => {
  const connection = await connect(await temporaryHome(t));
  const result = await connection.client.callTool({ name: 'List_Projects', arguments: { name: 'x' } });
  assert.deepEqual(result, { content: [{ type: 'text', text: 'Unknown tool: List_Projects' }], isError: true });
  await closeAndExpectCleanExit(connection);
});

test('ping, unknown methods and failed requests leave the connection serving', async (t) => {
  const connection = await connect(await temporaryHome(t));
  const { client } = connection;
  assert.deepEqual(await client.ping(), {});

  await assert.rejects(client.listPrompts(), (error) => {
    assert.ok(error instanceof McpError);
    assert.equal(error.code, -32601);
    assert.match(error.message, /Method not found: Unknown method: prompts\/list/);
    return true;
  });
  await assert.rejects(client.readResource({ uri: 'https://example.com/projects' }), (error) => {
    assert.equal(error.code, -32602);
    assert.deepEqual(error.data, { detail: 'Unknown resource URI: https://example.com/projects' });
    return true;
  });
  assert.deepEqual(await client.ping(), {});
  await closeAndExpectCleanExit(connection);
});

test('resources are listed and read', async (t) => {
  const connection = await connect(await temporaryHome(t));
  const { client } = connection;
  assert.deepEqual(await client.listResources(), {
    resources: [{ uri: 'tolvo://projects', name: 'All Projects', description: 'List of all Tolvo projects', mimeType: 'text/plain' }],
  });
  assert.deepEqual(await client.readResource({ uri: 'tolvo://projects' }), {
    contents: [{ uri: 'tolvo://projects', text: '# Tolvo Projects\n' }],
  });
  await assert.rejects(client.readResource({ uri: 'tolvo://project/Nope' }), (error) => {
    assert.equal(error.code, -32602);
    assert.deepEqual(error.data, { detail: 'Invalid resource URI: tolvo://project/Nope' });
    return true;
  });
  await closeAndExpectCleanExit(connection);
});

test('starting and listing tools leaves HOME untouched', async (t) => {
  const home = await temporaryHome(t);
  const connection = await connect(home);
  await connection.client.listTools();
  await connection.client.ping();
  await closeAndExpectCleanExit(connection);
  assert.deepEqual(await readdir(home), []);
});
