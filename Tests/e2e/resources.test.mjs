// The "tolvo://" resources over a store that the core library prepared in the temporary HOME.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connect, prepareStore, temporaryHome } from './support.mjs';

const resource = (uri, name, description) => ({ uri, name, description, mimeType: 'text/plain' });
const contents = (uri, text) => ({ contents: [{ uri, text }] });

async function expectInvalid(promise, detail) {
  await assert.rejects(promise, (error) => {
    assert.equal(error.code, -32602);
    assert.deepEqual(error.data, { detail });
    return true;
  });
}

test('lists and reads the resources of a store prepared through the core library', async (t) => {
  const home = await temporaryHome(t);
  await prepareStore(home, {
    projects: [
      {
        name: 'My App',
        variables: [
          { key: 'API_URL', value: 'https://api.example', notes: 'not shown here', environments: ['development'] },
          { key: 'TOKEN', value: 'tok-123', secret: true, environments: ['development', 'production'] },
          { key: 'DEBUG', value: 'true', environments: ['preview'] },
        ],
      },
      { name: 'Alpha', icon: 'star', environments: [{ name: 'main', icon: 'star' }] },
    ],
  });
  const connection = await connect(home);
  const { client } = connection;
  const answers = [];
  const read = async (uri) => {
    const answer = await client.readResource({ uri });
    answers.push(JSON.stringify(answer));
    return answer;
  };

  assert.deepEqual(await client.listResources(), {
    resources: [
      resource('tolvo://projects', 'All Projects', 'List of all Tolvo projects'),
      resource('tolvo://project/Alpha/environments', 'Alpha - Environments', 'Environments in Alpha'),
      resource('tolvo://project/Alpha/main/variables', 'Alpha/main - Variables', 'Variables in Alpha/main'),
      resource('tolvo://project/My App/environments', 'My App - Environments', 'Environments in My App'),
      resource('tolvo://project/My App/development/variables', 'My App/development - Variables', 'Variables in My App/development'),
      resource('tolvo://project/My App/preview/variables', 'My App/preview - Variables', 'Variables in My App/preview'),
      resource('tolvo://project/My App/production/variables', 'My App/production - Variables', 'Variables in My App/production'),
    ],
  });

  assert.deepEqual(await read('tolvo://projects'), contents('tolvo://projects',
    '# Tolvo Projects\n\n- Alpha (1 environments, 0 variables)\n- My App (3 environments, 3 variables)'));
  assert.deepEqual(await read('tolvo://project/My App/environments'), contents('tolvo://project/My App/environments',
    '# Environments in My App\n\n- development (2 variables)\n- preview (1 variables)\n- production (1 variables)'));
  assert.deepEqual(await read('tolvo://project/My App/DEVELOPMENT/variables'), contents('tolvo://project/My App/DEVELOPMENT/variables',
    '# Variables in My App/DEVELOPMENT\n\n- API_URL=https://api.example\n- TOKEN=[SECRET] [secret]'));
  assert.deepEqual(await read('tolvo://project/My App/production/variables'), contents('tolvo://project/My App/production/variables',
    '# Variables in My App/production\n\n- TOKEN=[SECRET] [secret]'));
  assert.deepEqual(await read('tolvo://project/Alpha/main/variables'), contents('tolvo://project/Alpha/main/variables',
    '# Variables in Alpha/main\n'));
  assert.ok(answers.every((answer) => !answer.includes('tok-123')), 'no resource shows a secret value');

  await expectInvalid(read('tolvo://project/my app/environments'), "Project 'my app' not found");
  await expectInvalid(read('tolvo://project/My App/staging/variables'), "Environment 'staging' not found in 'My App'");
  await expectInvalid(read('tolvo://project/My App/development'), 'Invalid resource URI: tolvo://project/My App/development');

  // The resources follow what the tools change in the same session.
  await client.callTool({ name: 'set_variable', arguments: { project: 'Alpha', environment: 'main', key: 'K', value: 'v' } });
  assert.deepEqual(await read('tolvo://project/Alpha/main/variables'), contents('tolvo://project/Alpha/main/variables',
    '# Variables in Alpha/main\n\n- K=v'));

  await client.close();
  assert.deepEqual(await connection.exited, { code: 0, signal: null });
  assert.equal(connection.stderr(), '');
});
