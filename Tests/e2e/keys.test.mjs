// Keys and names no reader can see, through the built server: an empty key whose value holds a
// vertical tab used to come back from its own export as another variable. The tools refuse such keys
// and names wherever they are made, and a key stored before the rule never reaches an export as a line.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { connect, dumpStore, prepareStore, temporaryHome } from './support.mjs';

// Each refused key with how the error names what is wrong.
const refusedKeys = [
  ['', 'it is empty'],
  ['   ', 'it holds only blanks, the first U+0020 (space)'],
  ['\u3000', 'it holds only blanks, the first U+3000 (ideographic space)'],
  ['K\nINJECTED', 'it holds U+000A (line feed)'],
  ['K\u000bINJECTED=1', 'it holds U+000B (vertical tab)'],
  ['A\u200bB', 'it holds U+200B (zero width space)'],
  ['\ufeffA', 'it holds U+FEFF (byte-order mark)'],
  ['A\u202eB', 'it holds U+202E (right-to-left override)'],
  ['A\u2067B', 'it holds U+2067 (right-to-left isolate)'],
];
// Each refused project or environment name with how the error names the character.
const refusedNames = [
  ['web\nINJECTED', 'U+000A (line feed)'],
  ['web\u0000', 'U+0000 (null)'],
  ['w\u200beb', 'U+200B (zero width space)'],
  ['\ufeffweb', 'U+FEFF (byte-order mark)'],
  ['web\u202eprod', 'U+202E (right-to-left override)'],
  ['web\u2028prod', 'U+2028 (line separator)'],
];
const injection = '\u000bINJECTED=gotcha';
const keyRule = 'keys cannot be empty or blank, nor contain control characters, line breaks or invisible format characters';
// How the error quotes a key: every refused character escaped, so the text stays on one line.
const escaped = (text) => text.replace(/[\u0000-\u001f\u007f-\u009f\u00ad\u200b-\u200f\u2028-\u202e\u2060-\u206f\ufeff]/gu,
  (c) => ({ '\n': '\\n', '\r': '\\r', '\t': '\\t' })[c] ?? `\\u${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`);

async function session(t, description) {
  const home = await temporaryHome(t);
  if (description) await prepareStore(home, description);
  const connection = await connect(home);
  t.after(async () => {
    await connection.client.close();
    assert.deepEqual(await connection.exited, { code: 0, signal: null });
  });
  const call = async (name, args) => {
    const result = await connection.client.callTool({ name, arguments: args });
    return { text: result.content[0].text, isError: result.isError ?? false };
  };
  const keysOf = async (project, environment) => {
    const found = (await dumpStore(home)).projects.find((p) => p.name === project);
    return found.variables.filter((v) => v.environments.includes(environment)).map((v) => v.key);
  };
  return { home, call, keysOf };
}

test('the injection through an empty key: refused by set_variable and import_env, never exported from an old store', async (t) => {
  const { call, keysOf } = await session(t, {
    projects: [{
      name: 'Web',
      environments: ['development', 'copy', 'env', 'yaml', 'json'].map((name) => ({ name })),
      variables: [
        { key: 'PORT', value: '8080', environments: ['development'] },
        // As a program without the key rule stored it.
        { key: '', value: injection, environments: ['development'], unchecked: true },
      ],
    }],
  });

  assert.deepEqual(await call('set_variable', { project: 'Web', environment: 'copy', key: '', value: injection }),
    { text: `Invalid key '': it is empty; ${keyRule}`, isError: true });
  const imported = await call('import_env', { project: 'Web', environment: 'copy', content: JSON.stringify({ '': '\u000bINJECTED=1' }) });
  assert.deepEqual(imported, {
    text: `Import results for 'Web/copy':\n  Errors: 1\n\nRefused keys:\n  - Invalid key '': it is empty; ${keyRule}`,
    isError: false,
  });
  assert.deepEqual(await keysOf('Web', 'copy'), []);
  // A key our reader skips, with a value that .env could only write over several lines.
  assert.equal((await call('set_variable', { project: 'Web', environment: 'development', key: 'my.key', value: injection })).isError,
    false);

  // The key stored before is left out of every export with a note, and what each export gives back
  // holds no variable made of its value.
  for (const format of ['env', 'yaml', 'xcconfig', 'json']) {
    const exported = await call('export_env', { project: 'Web', environment: 'development', format, include_secrets: true });
    assert.equal(exported.isError, false);
    assert.ok(!/^INJECTED/mu.test(exported.text) && !exported.text.includes('\u000b'), `${format}: ${exported.text}`);
    if (format !== 'json') assert.match(exported.text, /^(#|\/\/) Not exported: the key "" is empty$/mu, format);
    if (format === 'env') {
      assert.match(exported.text, /^# Not exported: the key "my\.key" cannot be written in a \.env file with a value over several lines$/mu);
    }
    if (format === 'xcconfig') continue;
    const back = await call('import_env', { project: 'Web', environment: format, content: exported.text });
    // JSON carries the other key and its value whole; the line formats carry names only.
    const carried = format === 'json' ? ['PORT', 'my.key'] : ['PORT'];
    assert.equal(back.text, `Import results for 'Web/${format}':\n  Imported: ${carried.length}`, format);
    assert.deepEqual(await keysOf('Web', format), carried, format);
  }
});

test('every refused key is refused by set_variable and by import_env of JSON, the rest of the import stored', async (t) => {
  const { call, keysOf } = await session(t, { projects: [{ name: 'Keys', environments: [{ name: 'development' }] }] });
  for (const [key, named] of refusedKeys) {
    const message = `Invalid key '${escaped(key)}': ${named}; ${keyRule}`;
    for (const secret of [false, true]) {
      assert.deepEqual(await call('set_variable', { project: 'Keys', environment: 'development', key, value: 'x', secret }),
        { text: message, isError: true }, JSON.stringify(key));
    }
    const content = JSON.stringify({ GOOD: '1', [key]: '2', API_TOKEN: 't' });
    const result = await call('import_env', { project: 'Keys', environment: 'development', content, overwrite: true });
    assert.match(result.text, /\n {2}Errors: 1\n/u, JSON.stringify(key));
    assert.ok(result.text.endsWith(`\n\nRefused keys:\n  - ${message}`), result.text);
  }
  // The .env and YAML readers take names only, bare or (YAML) quoted.
  for (const [key] of refusedKeys) {
    for (const content of [`GOOD=1\n${key}=2`, `GOOD: 1\n${key}: 2`, `GOOD: 1\n"${key}": 2`]) {
      const result = await call('import_env', { project: 'Keys', environment: 'development', content, overwrite: true });
      assert.equal(result.isError, false, result.text);
    }
  }
  const stored = await keysOf('Keys', 'development');
  assert.deepEqual(stored.filter((key) => !['GOOD', 'API_TOKEN', 'INJECTED', 'K'].includes(key)), [], JSON.stringify(stored));
});

test('create_project and create_environment refuse names holding control and format characters', async (t) => {
  const { call, home } = await session(t);
  assert.equal((await call('create_project', { name: 'Web' })).isError, false);
  const rule = 'names cannot contain control characters, line breaks or invisible format characters';
  for (const [name, named] of refusedNames) {
    assert.deepEqual(await call('create_project', { name }),
      { text: `Invalid project name '${escaped(name)}': it holds ${named}; ${rule}`, isError: true }, JSON.stringify(name));
    assert.deepEqual(await call('create_environment', { project: 'Web', name }),
      { text: `Invalid environment name '${escaped(name)}': it holds ${named}; ${rule}`, isError: true }, JSON.stringify(name));
  }
  const { projects } = await dumpStore(home);
  assert.deepEqual(projects.map((p) => [p.name, p.environments.map((e) => e.name)]),
    [['Web', ['development', 'preview', 'production']]]);
});
