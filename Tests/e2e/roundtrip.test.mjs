// Every value survives export_env and import_env through the real server: hostile values and random
// ones, exported with their secrets in .env, YAML and JSON and imported into another environment,
// come back byte for byte (as the store and the encrypted secrets file hold them).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connect, dumpStore, prepareStore, temporaryHome } from './support.mjs';
import { hostileValues, randomValues } from './values.mjs';

// TOLVO_ROUNDTRIP_SEED explores other random values; the default repeats.
export const randomSeed = Number(process.env.TOLVO_ROUNDTRIP_SEED ?? 20261214);

const formats = ['env', 'yaml', 'json'];

// Key i of the table; every fifth is a secret (its key names it so, which the import reads as secret too).
export const keyOf = (i) => (i % 5 === 0 ? `SECRET_${i}` : `K_${i}`);

async function exportAndImport(t, values) {
  const home = await temporaryHome(t);
  await prepareStore(home, {
    projects: [{
      name: 'Trip',
      environments: [{ name: 'source' }, ...formats.map((name) => ({ name }))],
      variables: values.map((value, i) => ({ key: keyOf(i), value, secret: i % 5 === 0, environments: ['source'] })),
    }],
  });
  const connection = await connect(home);
  t.after(async () => {
    await connection.client.close();
    assert.deepEqual(await connection.exited, { code: 0, signal: null });
    assert.equal(connection.stderr(), '');
  });
  const call = async (name, args) => {
    const result = await connection.client.callTool({ name, arguments: args });
    assert.equal(result.isError ?? false, false, result.content[0].text);
    return result.content[0].text;
  };
  const texts = {};
  for (const format of formats) {
    texts[format] = await call('export_env', { project: 'Trip', environment: 'source', format, include_secrets: true });
    assert.equal(await call('import_env', { project: 'Trip', environment: format, content: texts[format] }),
      `Import results for 'Trip/${format}':\n  Imported: ${values.length}`);
  }

  // Environment -> key -> value, a secret's value read from the encrypted file.
  const read = Object.fromEntries(formats.map((format) => [format, {}]));
  const [project] = (await dumpStore(home)).projects;
  for (const v of project.variables) {
    for (const environment of v.environments) {
      if (environment in read) read[environment][v.key] = v.isSecret ? v.secretInFile : v.value;
    }
  }
  return { texts, read };
}

function expectEveryValue(values, { texts, read }) {
  for (const format of formats) {
    const wrong = [];
    values.forEach((value, i) => {
      const got = read[format][keyOf(i)];
      if (got !== value) wrong.push({ key: keyOf(i), value: JSON.stringify(value).slice(0, 200), got: JSON.stringify(got)?.slice(0, 200) });
    });
    assert.deepEqual(wrong, [], `${format}: values changed on the way\n${texts[format].slice(0, 2000)}`);
    assert.equal(Object.keys(read[format]).length, values.length, format);
  }
}

test('hostile values come back byte for byte in .env, YAML and JSON', async (t) => {
  const values = hostileValues();
  expectEveryValue(values, await exportAndImport(t, values));
});

test(`random values come back byte for byte in .env, YAML and JSON (TOLVO_ROUNDTRIP_SEED=${randomSeed})`, async (t) => {
  const values = randomValues(randomSeed, 400);
  expectEveryValue(values, await exportAndImport(t, values));
});
