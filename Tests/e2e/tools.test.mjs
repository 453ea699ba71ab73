// The project, environment and variable tools as the assistant uses them, with the exact texts, and
// what the store and the secrets file hold afterwards (read through the core library).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connect, dumpStore, prepareStore, temporaryHome } from './support.mjs';

const success = (text) => ({ content: [{ type: 'text', text }] });
const failure = (text) => ({ content: [{ type: 'text', text }], isError: true });

function toolCaller(client) {
  return (name, args) => client.callTool({ name, arguments: args });
}

async function expectMissing(promise, key) {
  await assert.rejects(promise, (error) => {
    assert.equal(error.code, -32602);
    assert.deepEqual(error.data, { detail: `Missing required parameter: ${key}` });
    return true;
  });
}

async function closeCleanly(connection) {
  await connection.client.close();
  assert.deepEqual(await connection.exited, { code: 0, signal: null });
  assert.equal(connection.stderr(), '');
}

const usualEnvironments = [
  { name: 'development', icon: 'hammer.fill', order: 0 },
  { name: 'preview', icon: 'eye.fill', order: 1 },
  { name: 'production', icon: 'shippingbox.fill', order: 2 },
];

test('projects are created with their three environments, listed, described and deleted', async (t) => {
  const home = await temporaryHome(t);
  const connection = await connect(home);
  const call = toolCaller(connection.client);

  assert.deepEqual(await call('list_projects', {}), success('No projects found. Create one in the Tolvo app first.'));

  assert.deepEqual(await call('create_project', { name: 'Web' }),
    success("Created project 'Web' with environments: development, preview, production"));
  assert.deepEqual(await call('create_project', { name: 'Web', icon: 'globe' }), failure("Project 'Web' already exists."));
  assert.deepEqual(await call('create_project', { name: 'web10', icon: 7 }),
    success("Created project 'web10' with environments: development, preview, production"));
  assert.deepEqual(await call('create_project', { name: 'web2', icon: 'server.rack' }),
    success("Created project 'web2' with environments: development, preview, production"));
  assert.deepEqual(await call('set_variable', { project: 'Web', environment: 'development', key: 'A', value: '1' }),
    success("Set A=1 in 'Web/development'"));
  assert.deepEqual(await call('set_variable', { project: 'Web', environment: 'production', key: 'B', value: '2', secret: true }),
    success("Set B=[SECRET] (secret) in 'Web/production'"));

  assert.deepEqual(await call('list_projects', {}), success([
    'Projects (3):',
    '  - Web (3 environments, 2 variables, 1 secrets)',
    '  - web2 (3 environments, 0 variables, 0 secrets)',
    '  - web10 (3 environments, 0 variables, 0 secrets)',
  ].join('\n')));
  assert.deepEqual(await call('get_project', { name: 'Web' }), success([
    'Project: Web',
    'Icon: folder.fill',
    'Variables: 2',
    'Secrets: 1',
    '',
    'Environments (3):',
    '  - development (hammer.fill) - 1 variables',
    '  - preview (eye.fill) - 0 variables',
    '  - production (shippingbox.fill) - 1 variables',
  ].join('\n')));
  assert.deepEqual(await call('get_project', { name: 'web' }), failure("Project 'web' not found."));
  assert.deepEqual(await call('get_project', { name: '' }), failure("Project '' not found."));
  await expectMissing(call('get_project', {}), 'name');
  await expectMissing(call('create_project', { name: 42 }), 'name');

  assert.deepEqual(await call('delete_project', { name: 'Nope' }), failure("Project 'Nope' not found."));
  assert.deepEqual(await call('delete_project', { name: 'Web' }),
    success("Deleted project 'Web' and all its environments and variables."));
  assert.deepEqual(await call('get_project', { name: 'Web' }), failure("Project 'Web' not found."));
  await closeCleanly(connection);

  const stored = await dumpStore(home);
  assert.deepEqual(stored, {
    projects: [
      { name: 'web2', icon: 'server.rack', environments: usualEnvironments, variables: [] },
      { name: 'web10', icon: 'folder.fill', environments: usualEnvironments, variables: [] },
    ],
    unownedSecrets: 0,
  });
});

test('environments are listed with their counts, created and deleted', async (t) => {
  const home = await temporaryHome(t);
  // A variable shared by development and staging, and a secret that only staging holds.
  await prepareStore(home, {
    projects: [{
      name: 'Shop',
      icon: 'cart',
      environments: [{ name: 'development', icon: 'hammer.fill' }, { name: 'staging', icon: 'eye.fill' }],
      variables: [
        { key: 'URL', value: 'https://shop.example', environments: ['development', 'staging'] },
        { key: 'STAGE_KEY', value: 'stage-secret', secret: true, environments: ['staging'] },
      ],
    }],
  });
  const connection = await connect(home);
  const call = toolCaller(connection.client);

  assert.deepEqual(await call('list_environments', { project: 'Shop' }), success([
    "Environments in 'Shop' (2):",
    '  - development (1 variables, 0 secrets)',
    '  - staging (2 variables, 1 secrets)',
  ].join('\n')));
  assert.deepEqual(await call('list_environments', { project: 'shop' }), failure("Project 'shop' not found."));

  assert.deepEqual(await call('create_environment', { project: 'Shop', name: 'qa' }),
    success("Created environment 'qa' in project 'Shop'."));
  assert.deepEqual(await call('create_environment', { project: 'Shop', name: 'Staging', icon: '' }),
    success("Created environment 'Staging' in project 'Shop'."));
  assert.deepEqual(await call('create_environment', { project: 'Nope', name: 'qa' }), failure("Project 'Nope' not found."));
  await expectMissing(call('create_environment', { name: 'qa' }), 'project');
  assert.deepEqual(await call('get_project', { name: 'Shop' }), success([
    'Project: Shop', 'Icon: cart', 'Variables: 2', 'Secrets: 1', '', 'Environments (4):',
    '  - development (hammer.fill) - 1 variables',
    '  - staging (eye.fill) - 2 variables',
    '  - qa (testtube.2) - 0 variables',
    '  - Staging () - 0 variables',
  ].join('\n')));

  // Letter case is ignored and, of two equal names, the first in order goes: the one with variables.
  assert.deepEqual(await call('delete_environment', { project: 'Shop', name: 'STAGING' }),
    success("Deleted environment 'STAGING' from project 'Shop'."));
  assert.deepEqual(await call('delete_environment', { project: 'Shop', name: 'prod' }),
    failure("Environment 'prod' not found in project 'Shop'."));
  assert.deepEqual(await call('delete_environment', { project: 'Nope', name: 'qa' }), failure("Project 'Nope' not found."));
  await expectMissing(call('delete_environment', { project: 'Nope' }), 'name');
  assert.deepEqual(await call('list_environments', { project: 'Shop' }), success([
    "Environments in 'Shop' (3):",
    '  - development (1 variables, 0 secrets)',
    '  - qa (0 variables, 0 secrets)',
    '  - Staging (0 variables, 0 secrets)',
  ].join('\n')));
  await closeCleanly(connection);

  // The shared variable was narrowed to development; staging's own secret left the store and the file.
  assert.deepEqual(await dumpStore(home), {
    projects: [{
      name: 'Shop',
      icon: 'cart',
      environments: [
        { name: 'development', icon: 'hammer.fill', order: 0 },
        { name: 'qa', icon: 'testtube.2', order: 2 },
        { name: 'Staging', icon: '', order: 3 },
      ],
      variables: [{ key: 'URL', value: 'https://shop.example', isSecret: false, notes: null, environments: ['development'] }],
    }],
    unownedSecrets: 0,
  });

  const again = await connect(home);
  const callAgain = toolCaller(again.client);
  for (const name of ['development', 'qa', 'staging']) {
    assert.deepEqual(await callAgain('delete_environment', { project: 'Shop', name }),
      success(`Deleted environment '${name}' from project 'Shop'.`));
  }
  assert.deepEqual(await callAgain('list_environments', { project: 'Shop' }),
    success("No environments in 'Shop'. Create one in the Tolvo app."));
  await closeCleanly(again);
});

test('variables are set plain and secret, listed, read and deleted, and the files hold what was reported', async (t) => {
  const home = await temporaryHome(t);
  await prepareStore(home, {
    projects: [{
      name: 'App',
      variables: [
        { key: 'SHARED_URL', value: 'https://old.example', notes: 'one for both', environments: ['development', 'production'] },
        { key: 'SHARED_TOKEN', value: 'shared-secret', secret: true, environments: ['development', 'production'] },
      ],
    }],
  });
  const connection = await connect(home);
  const call = toolCaller(connection.client);
  const replies = [];
  const remember = async (promise) => {
    const reply = await promise;
    replies.push(JSON.stringify(reply));
    return reply;
  };
  const at = (environment) => ({ project: 'App', environment });

  assert.deepEqual(await remember(call('set_variable', { ...at('development'), key: 'API_URL', value: 'https://api.example' })),
    success("Set API_URL=https://api.example in 'App/development'"));
  assert.deepEqual(await remember(call('set_variable', { ...at('development'), key: 'TOKEN', value: 'tok-first', secret: true, notes: 'rotate monthly' })),
    success("Set TOKEN=[SECRET] (secret) in 'App/development'"));
  assert.deepEqual(await remember(call('set_variable', { ...at('Development'), key: 'PASSWORD', value: 'pw-1', secret: 'TRUE' })),
    success("Set PASSWORD=[SECRET] (secret) in 'App/Development'"));
  assert.deepEqual(await remember(call('set_variable', { ...at('development'), key: 'PLAIN_YES', value: 'v', secret: 'yes' })),
    success("Set PLAIN_YES=v in 'App/development'"));
  // A secret stays secret when set again without the flag, and its value is never echoed.
  assert.deepEqual(await remember(call('set_variable', { ...at('development'), key: 'TOKEN', value: 'tok-rotated' })),
    success("Set TOKEN=[SECRET] (secret) in 'App/development'"));
  // A shared variable is updated in place from either of its environments.
  assert.deepEqual(await remember(call('set_variable', { ...at('production'), key: 'SHARED_URL', value: 'https://new.example' })),
    success("Set SHARED_URL=https://new.example in 'App/production'"));
  assert.deepEqual(await remember(call('set_variable', { ...at('production'), key: 'SHARED_TOKEN', value: 'shared-rotated' })),
    success("Set SHARED_TOKEN=[SECRET] (secret) in 'App/production'"));

  assert.deepEqual(await remember(call('list_variables', at('development'))), success([
    "Variables in 'App/development' (6):",
    '  SHARED_URL=https://new.example [shared]',
    '    # one for both',
    '  SHARED_TOKEN=[SECRET] [secret, shared]',
    '  API_URL=https://api.example',
    '  TOKEN=[SECRET] [secret]',
    '    # rotate monthly',
    '  PASSWORD=[SECRET] [secret]',
    '  PLAIN_YES=v',
  ].join('\n')));
  for (const secret of ['tok-first', 'tok-rotated', 'pw-1', 'shared-secret', 'shared-rotated']) {
    assert.ok(replies.every((reply) => !reply.includes(secret)), `no reply so far shows ${secret}`);
  }
  assert.deepEqual(await call('list_variables', { ...at('development'), include_secrets: true, filter: 'TOKEN' }), success([
    "Variables in 'App/development' (2):",
    '  SHARED_TOKEN=shared-rotated [secret, shared]',
    '  TOKEN=tok-rotated [secret]',
    '    # rotate monthly',
  ].join('\n')));
  assert.deepEqual(await call('list_variables', { ...at('PRODUCTION'), include_secrets: 'True' }), success([
    "Variables in 'App/PRODUCTION' (2):",
    '  SHARED_URL=https://new.example [shared]',
    '    # one for both',
    '  SHARED_TOKEN=shared-rotated [secret, shared]',
  ].join('\n')));
  assert.deepEqual(await call('list_variables', { ...at('development'), filter: 'url' }), success([
    "Variables in 'App/development' (2):",
    '  SHARED_URL=https://new.example [shared]',
    '    # one for both',
    '  API_URL=https://api.example',
  ].join('\n')));
  assert.deepEqual(await call('list_variables', { ...at('development'), filter: 'zzz' }),
    success("No variables matching 'zzz' in 'App/development'."));
  assert.deepEqual(await call('list_variables', at('preview')), success("No variables in 'App/preview'."));
  assert.deepEqual(await call('list_variables', { ...at('preview'), filter: '' }), success("No variables matching '' in 'App/preview'."));

  assert.deepEqual(await call('get_variable', { ...at('development'), key: 'TOKEN' }),
    success('TOKEN=tok-rotated\nSecret: yes\nShared: no\nNotes: rotate monthly'));
  assert.deepEqual(await call('get_variable', { ...at('production'), key: 'SHARED_URL' }),
    success('SHARED_URL=https://new.example\nSecret: no\nShared: yes\nNotes: one for both'));
  assert.deepEqual(await call('get_variable', { ...at('development'), key: 'API_URL' }),
    success('API_URL=https://api.example\nSecret: no\nShared: no'));

  // Not found: project, then environment, then variable (exact key).
  for (const tool of ['list_variables', 'get_variable', 'set_variable', 'delete_variable']) {
    const args = { key: 'API_URL', value: 'x' };
    assert.deepEqual(await call(tool, { project: 'Nope', environment: 'staging', ...args }), failure("Project 'Nope' not found."));
    assert.deepEqual(await call(tool, { ...at('staging'), ...args }), failure("Environment 'staging' not found in 'App'."));
  }
  assert.deepEqual(await call('get_variable', { ...at('development'), key: 'api_url' }),
    failure("Variable 'api_url' not found in 'App/development'."));
  assert.deepEqual(await call('delete_variable', { ...at('preview'), key: 'API_URL' }),
    failure("Variable 'API_URL' not found in 'App/preview'."));
  await expectMissing(call('list_variables', { project: 'Nope' }), 'environment');
  await expectMissing(call('set_variable', { ...at('development'), key: 'K' }), 'value');
  await expectMissing(call('get_variable', { environment: 'development', key: 'K' }), 'project');

  // Deleting a shared variable from one environment removes it from both.
  assert.deepEqual(await call('delete_variable', { ...at('development'), key: 'SHARED_TOKEN' }),
    success("Deleted 'SHARED_TOKEN' from 'App/development'"));
  assert.deepEqual(await call('get_variable', { ...at('production'), key: 'SHARED_TOKEN' }),
    failure("Variable 'SHARED_TOKEN' not found in 'App/production'."));
  assert.deepEqual(await call('delete_variable', { ...at('development'), key: 'PLAIN_YES' }),
    success("Deleted 'PLAIN_YES' from 'App/development'"));
  await closeCleanly(connection);

  const both = ['development', 'production'];
  assert.deepEqual(await dumpStore(home), {
    projects: [{
      name: 'App',
      icon: 'folder.fill',
      environments: usualEnvironments,
      variables: [
        { key: 'SHARED_URL', value: 'https://new.example', isSecret: false, notes: 'one for both', environments: both },
        { key: 'API_URL', value: 'https://api.example', isSecret: false, notes: null, environments: ['development'] },
        { key: 'TOKEN', value: '[SECURED]', isSecret: true, notes: 'rotate monthly', environments: ['development'], secretInFile: 'tok-rotated' },
        { key: 'PASSWORD', value: '[SECURED]', isSecret: true, notes: null, environments: ['development'], secretInFile: 'pw-1' },
      ],
    }],
    unownedSecrets: 0,
  });
});
