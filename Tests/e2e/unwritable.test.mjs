// A shared store that exists but that the server may not write: the server does not open another,
// empty store in its place; every tool call answers with the store's file and the reason.
import assert from 'node:assert/strict';
import { chmodSync, chownSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { connect, dumpStore, prepareStore, temporaryHome, unprivilegedID } from './support.mjs';

const storeFolderOf = (home) => join(home, '.local/share/group.com.mossgatelabs.tolvo/Library/Application Support');

// Root writes whatever a mode says: a test running as root hands the HOME to the server's user (and
// back to itself afterwards, as the programs use only a data folder of their own user's).
function handOver(path, owner = unprivilegedID) {
  if (process.getuid() !== 0) return;
  chownSync(path, owner, owner);
  for (const entry of readdirSync(path, { withFileTypes: true })) {
    const inner = join(path, entry.name);
    if (entry.isDirectory()) handOver(inner, owner);
    else chownSync(inner, owner, owner);
  }
}

test('an unwritable shared store is named in every tool call\'s error, and no other store is made', async (t) => {
  const cases = {
    'read-only folder': (folder) => chmodSync(folder, 0o500),
    'read-only file': (folder) => chmodSync(join(folder, 'default.store'), 0o400),
  };
  for (const [name, makeReadOnly] of Object.entries(cases)) {
    const home = await temporaryHome(t);
    await prepareStore(home, { projects: [{ name: 'Web', icon: 'folder.fill', environments: [{ name: 'development', icon: 'hammer.fill' }],
      variables: [{ key: 'PORT', value: '80', secret: false, environments: ['development'] }] }] });
    handOver(home);
    const folder = storeFolderOf(home);
    makeReadOnly(folder);
    const connection = await connect(home, { unprivileged: true });
    for (const [tool, args] of [['list_projects', {}], ['create_project', { name: 'Elsewhere' }],
      ['list_variables', { project: 'Web', environment: 'development' }]]) {
      let answer;
      try {
        const result = await connection.client.callTool({ name: tool, arguments: args });
        answer = `answered: ${result.content[0].text}`;
      } catch (error) {
        answer = error.message;
      }
      assert.match(answer, /default\.store/, `${name}, ${tool}: ${answer}`);
      assert.ok(answer.includes(join(folder, 'default.store')), `${name}, ${tool} names the file: ${answer}`);
      assert.match(answer, /Permission denied/, `${name}, ${tool} says why: ${answer}`);
    }
    await connection.client.close();
    assert.equal(existsSync(join(home, '.local/share/tolvo')), false, `${name}: no other store was made`);
    chmodSync(folder, 0o700);
    chmodSync(join(folder, 'default.store'), 0o600);
    handOver(home, 0);
    const store = await dumpStore(home);
    assert.deepEqual(store.projects.map((p) => p.name), ['Web'], `${name}: the user's store is as it was`);
  }
});
