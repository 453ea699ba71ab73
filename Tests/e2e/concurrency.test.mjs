// Several tolvo-mcp processes on one HOME, as an assistant may start them: what they create at the same
// moment, a few seconds of mixed writes with secrets, and files of ours replaced by things that are
// not regular files. TOLVO_LOAD_SECONDS sets the load's length (default 3; 30 for the long run).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';

import { connect, dumpStore, prepareStore, temporaryHome } from './support.mjs';

const containerOf = (home) => join(home, '.local/share/group.com.mossgatelabs.tolvo');

async function servers(t, home, count) {
  const connections = [];
  for (let i = 0; i < count; i++) connections.push(await connect(home));
  t.after(() => Promise.all(connections.map((c) => c.client.close())));
  return connections.map((c) => (name, args) => c.client.callTool({ name, arguments: args }));
}

const textOf = (result) => result.content[0].text;

test('two servers creating the same projects and variables at once answer as if one came after the other', async (t) => {
  const home = await temporaryHome(t);
  await prepareStore(home, { projects: [{ name: 'Shared', icon: 'folder.fill', environments: [{ name: 'development', icon: 'hammer.fill' }] }] });
  const [first, second] = await servers(t, home, 2);
  const names = Array.from({ length: 20 }, (_, i) => `Race ${i}`);

  const created = await Promise.all(names.flatMap((name) => [first, second].map((call) => call('create_project', { name }))));
  for (let i = 0; i < names.length; i++) {
    const pair = [created[2 * i], created[2 * i + 1]];
    const winners = pair.filter((r) => !r.isError);
    assert.equal(winners.length, 1, `${names[i]}: ${pair.map(textOf).join(' | ')}`);
    assert.match(textOf(winners[0]), /^Created project /);
    const loser = pair.find((r) => r.isError);
    assert.equal(textOf(loser), `Project '${names[i]}' already exists.`);
  }

  const keys = Array.from({ length: 20 }, (_, i) => `RACE_${i}`);
  const sets = await Promise.all(keys.flatMap((key, i) => [first, second].map((call, s) =>
    call('set_variable', { project: 'Shared', environment: 'development', key, value: `${key}-${s}`, secret: i % 2 === 0 }))));
  for (const result of sets) assert.equal(result.isError, undefined, textOf(result));
  const environments = await Promise.all(['qa', 'qa', 'uat', 'uat'].map((name, i) =>
    [first, second][i % 2]('create_environment', { project: 'Shared', name })));
  for (const result of environments) assert.equal(result.isError, undefined, textOf(result));

  const store = await dumpStore(home);
  const projectNames = store.projects.map((p) => p.name);
  assert.equal(projectNames.length, new Set(projectNames).size, 'no project twice');
  assert.equal(projectNames.length, names.length + 1);
  const shared = store.projects.find((p) => p.name === 'Shared');
  assert.deepEqual(shared.variables.map((v) => v.key).sort(), [...keys].sort(), 'each key once');
  for (const variable of shared.variables) {
    assert.ok([`${variable.key}-0`, `${variable.key}-1`].includes(variable.isSecret ? variable.secretInFile : variable.value), variable.key);
  }
  // Environments may share a name (the tool allows it), but each got an order of its own.
  const environmentOrders = shared.environments.map((e) => e.order);
  assert.equal(new Set(environmentOrders).size, environmentOrders.length, `orders ${environmentOrders}`);
  assert.equal(store.unownedSecrets, 0);
});

test('four servers writing secrets under load lose no update and leave no orphan or missing value', async (t) => {
  const seconds = Number(process.env.TOLVO_LOAD_SECONDS ?? 3);
  const home = await temporaryHome(t);
  await prepareStore(home, { projects: [{ name: 'Load', icon: 'folder.fill', environments: [{ name: 'development', icon: 'hammer.fill' }] }] });
  const calls = await servers(t, home, 4);
  const where = { project: 'Load', environment: 'development' };
  const sharedKeys = ['TOKEN_A', 'TOKEN_B', 'TOKEN_C'];
  const deadline = Date.now() + seconds * 1000;
  const lastOwn = [];
  let answered = 0;

  await Promise.all(calls.map(async (call, p) => {
    let step = 0;
    while (Date.now() < deadline) {
      step += 1;
      // A key of this server's own, set in sequence: its last value must be the one that stays.
      const own = await call('set_variable', { ...where, key: `OWN_${p}`, value: `own-${p}-${step}`, secret: true });
      assert.equal(own.isError, undefined, textOf(own));
      lastOwn[p] = `own-${p}-${step}`;
      answered += 2;
      const key = sharedKeys[(p + step) % sharedKeys.length];
      if (step % 3 === 0) {
        await call('delete_variable', { ...where, key }); // may find nothing: another server deleted it first
      } else {
        const set = await call('set_variable', { ...where, key, value: `${key}-${p}-${step}`, secret: true });
        assert.equal(set.isError, undefined, textOf(set));
      }
    }
  }));

  t.diagnostic(`${answered} calls answered by ${calls.length} servers in ${seconds} s`);
  const store = await dumpStore(home);
  const variables = store.projects.find((p) => p.name === 'Load').variables;
  const keys = variables.map((v) => v.key);
  assert.equal(keys.length, new Set(keys).size, `a key twice: ${keys}`);
  for (let p = 0; p < calls.length; p++) {
    const own = variables.find((v) => v.key === `OWN_${p}`);
    assert.equal(own.secretInFile, lastOwn[p], `OWN_${p} kept its last value`);
  }
  for (const variable of variables) {
    assert.equal(variable.isSecret, true);
    assert.equal(typeof variable.secretInFile, 'string', `${variable.key} has its value in the file`);
  }
  assert.equal(store.unownedSecrets, 0, 'no value without its variable');
  const get = await calls[0]('get_variable', { ...where, key: 'OWN_0' });
  assert.equal(textOf(get).split('\n')[0], `OWN_0=${lastOwn[0]}`);
});

// A named pipe, a folder and a symbolic link in place of each file of ours: an answer within a second,
// an error that names the file, and the server still answering the next request.
test('files of ours that are not regular files are refused at once and the server goes on', async (t) => {
  const plants = {
    pipe: (path) => execFileSync('mkfifo', [path]),
    folder: (path) => mkdirSync(path),
    link: (path) => { writeFileSync(`${path}.target`, 'x'.repeat(32)); symlinkSync(`${path}.target`, path); },
  };
  const files = {
    'links.json': (call, project) => call('link_project', { project: 'Web', directory: project }),
    'secrets.encrypted': (call) => call('get_variable', { project: 'Web', environment: 'development', key: 'TOKEN' }),
    'encryption.key': (call) => call('set_variable', { project: 'Web', environment: 'development', key: 'NEW', value: 'v', secret: true }),
    'secrets.lock': (call) => call('set_variable', { project: 'Web', environment: 'development', key: 'NEW', value: 'v', secret: true }),
  };
  // The error names the file; a secret that cannot be read is shown as the reply's marker.
  const expected = {
    'links.json': /Cannot read the global links file '.*links\.json'/,
    'secrets.encrypted': /^TOKEN=\[ERROR\]/,
    'encryption.key': /encryption\.key' is (a named pipe|a folder|a symbolic link), not a regular file/,
    'secrets.lock': /secrets\.lock' is (a named pipe|a folder|a symbolic link), not a regular file/,
  };
  for (const [file, act] of Object.entries(files)) {
    for (const [kind, plantAt] of Object.entries(plants)) {
      const home = await temporaryHome(t);
      await prepareStore(home, { projects: [{ name: 'Web', icon: 'folder.fill', environments: [{ name: 'development', icon: 'hammer.fill' }],
        variables: [{ key: 'TOKEN', value: 'tok', secret: true, environments: ['development'] }] }] });
      const project = mkdtempSync(join(home, 'project-'));
      const path = join(containerOf(home), file);
      execFileSync('rm', ['-rf', path]);
      plantAt(path);
      const connection = await connect(home);
      const call = (name, args) => connection.client.callTool({ name, arguments: args });
      const started = Date.now();
      let answer;
      try {
        answer = textOf(await act(call, project));
      } catch (error) {
        answer = error.message;
      }
      assert.ok(Date.now() - started < 1000, `${file} as a ${kind}: answered after ${Date.now() - started} ms`);
      assert.match(answer, expected[file], `${file} as a ${kind}: ${answer}`);
      const next = await call('list_projects', {});
      assert.match(textOf(next), /^Projects \(1\):/);
      await connection.client.close();
    }
  }
});
