// The exports are read by other programs: the YAML export of hostile and random values, written by
// the real server, loads to the same texts with PyYAML (Debian's python3-yaml) and the npm "yaml"
// package; the .env export reads back with npm's "dotenv" and python-dotenv (Debian's
// python3-dotenv) except where the format leaves no way, listed below with the reason. The readers are
// pinned: the npm packages by package-lock.json, the Python ones by the distribution.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import dotenv from 'dotenv';
import YAML from 'yaml';

import { connect, prepareStore, temporaryHome } from './support.mjs';
import { hostileValues, randomValues } from './values.mjs';

const run = promisify(execFile);
// Debian's interpreter, whatever else is first on PATH, so that its packages are the ones read.
const python = '/usr/bin/python3';
const keyOf = (i) => `K_${i}`;
const values = [...hostileValues(), ...randomValues(Number(process.env.TOLVO_ROUNDTRIP_SEED ?? 20261214), 400)];
// Keys that a format cannot hold as they are: the YAML export quotes the ones its readers would
// misread, the .env export leaves out the ones a reader would split.
const awkwardKeys = ['my.key', 'a-b', 'A=B', 'export A=B', 'A B', ' A', 'A ', '#A', 'A#B', 'A #B', 'A:B', 'A: B', "'A'",
  '"A"', '-A', '? A', '[A]', '&A', '!A', '%A', '8080', '1.5', '~', '<<', '... A', '...', 'caf\u00e9',
  // Booleans, nulls and numbers of YAML 1.1 or 1.2 in any letter case: YAML readers would give
  // another type bare, so the export quotes them (names too, which our own reader takes quoted).
  'TRUE', 'YES', 'NULL', 'ON', '1', 'true', 'True', 'tRUE', 'yes', 'No', 'n', 'N', 'y', 'Y', 'on', 'Off', 'OFF', 'null',
  'Null', 'nULL', 'False', '0', '-1', '+1', '017', '0o17', '0x1F', '0b101', '1_000', '1e3', '.5', '1.', '.inf', '-.Inf',
  '.NaN', '1:20', '2001-12-14', '=', '-', '_'];
const awkwardValue = (i) => `awkward ${i}`;
// Keys refused where keys are made, stored by a program that did not refuse them: every export leaves
// them out, so no reader finds them, nor the variable their value would make of a split line.
const refusedKeys = ['', '   ', '\ufeffA', 'A\u200bB', 'A\u202eB', 'A\u2066B', 'K\nINJECTED', 'K\u000bX'];
const refusedValue = '\u000bINJECTED=gotcha';
const written = new Map([...values.map((v, i) => [keyOf(i), v]), ...awkwardKeys.map((key, i) => [key, awkwardValue(i)])]);

async function exportTexts(t) {
  const home = await temporaryHome(t);
  await prepareStore(home, {
    projects: [{
      name: 'Interop',
      environments: [{ name: 'source' }],
      variables: [...values.map((value, i) => ({ key: keyOf(i), value, environments: ['source'] })),
        ...awkwardKeys.map((key, i) => ({ key, value: awkwardValue(i), environments: ['source'] })),
        ...refusedKeys.map((key) => ({ key, value: refusedValue, environments: ['source'], unchecked: true }))],
    }],
  });
  const connection = await connect(home);
  t.after(async () => {
    await connection.client.close();
    await connection.exited;
  });
  const texts = {};
  for (const format of ['env', 'yaml', 'json']) {
    const result = await connection.client.callTool({ name: 'export_env', arguments: { project: 'Interop', environment: 'source', format } });
    texts[format] = result.content[0].text;
    await writeFile(join(home, `export.${format}`), texts[format]);
  }
  return { home, texts };
}

async function readWithPython(kind, file) {
  try {
    const { stdout } = await run(python, [new URL('./python_readers.py', import.meta.url).pathname, kind, file],
      { maxBuffer: 1 << 28, env: { PATH: '/usr/bin:/bin', LANG: 'C.UTF-8' } });
    return JSON.parse(stdout);
  } catch (error) {
    assert.fail(`${python} could not read ${kind} (scripts/install-deps.sh installs python3-yaml and python3-dotenv): ${error.message}`);
  }
}

// The values a reader does not give back: [key, value, what it gave].
function misses(read, decode) {
  const wrong = [];
  values.forEach((value, i) => {
    const got = read[keyOf(i)];
    const text = got === undefined ? undefined : decode(got);
    if (text !== value) wrong.push(keyOf(i));
  });
  return wrong;
}

// The awkward keys a reader does not give back with their own value.
const awkwardMisses = (read, decode) =>
  awkwardKeys.filter((key, i) => read[key] === undefined || decode(read[key]) !== awkwardValue(i));
// Keys read that were never written, and awkward keys read with another value: a line split.
const strayKeys = (read, decode) => Object.keys(read).filter((key) =>
  !written.has(key) || (awkwardKeys.includes(key) && decode(read[key]) !== written.get(key)));

const fromPython = (got) => got.text ?? got.int;
const fromNpmYAML = (got) => (typeof got === 'string' ? got : Number.isSafeInteger(got) ? String(got) : { other: got });

// Where .env leaves a reader no faithful form, by the exporter's own choice of quoting. The exporter
// takes the first form every reader reads back: bare, double quotes with only \n and \r, single
// quotes, bare with quotes inside; failing all, double quotes with \" and \\ too, which python-dotenv
// and ours decode but npm's dotenv does not.
const edgeSpace = /^[\s\x1C-\x1F\u0085]|[\s\x1C-\x1F\u0085]$/u;
const lineBreak = /[\n\x0B\x0C\r\u0085\u2028\u2029]/u;
function lastResort(v) {
  const bare = v !== '' && !lineBreak.test(v) && !edgeSpace.test(v) && !v.includes('#') && !v.includes('${') && !/^["'`]/.test(v);
  const doubleQuoted = !v.includes('"') && !v.includes('${') && !/\\[\\'"abfnrtv\n\r]/.test(v) && !v.endsWith('\\');
  const singleQuoted = !v.includes("'") && !v.includes('\r') && !v.includes('\\\\') && !v.endsWith('\\');
  return !bare && !doubleQuoted && !singleQuoted;
}
const expectedMisses = {
  // npm's dotenv has no escape for a double quote inside double quotes nor for a backslash, no escape
  // at all inside single quotes, and reads every CR as LF: a value that needs quotes and holds both
  // kinds of quote (or a CR, or backslash sequences that one of the quotings would decode) together
  // with a double quote or a backslash cannot be given to it.
  npm: (v) => lastResort(v) && /["\\]/.test(v),
  // python-dotenv 0.21 expands ${NAME} and ${NAME:-default} in every kind of value, quoted or not,
  // with no escape; and a value ending in a backslash can only be written as \\ before the closing
  // quote, which it reads as an escaped quote.
  python: (v) => /\$\{[^}:]*(:-[^}]*)?\}/.test(v) || (lastResort(v) && v.endsWith('\\')),
  pythonLiteral: (v) => lastResort(v) && v.endsWith('\\'),
};
const expectedKeys = (rule) => values.flatMap((v, i) => (rule(v) ? [keyOf(i)] : []));

test('the YAML export loads to the same texts with PyYAML and the npm yaml package', async (t) => {
  const { home, texts } = await exportTexts(t);
  const npmYAML = YAML.parse(texts.yaml);
  const pyYAML = await readWithPython('yaml', join(home, 'export.yaml'));
  assert.deepEqual(misses(npmYAML, fromNpmYAML), [], 'npm yaml');
  assert.deepEqual(misses(pyYAML, fromPython), [], 'PyYAML');
  assert.deepEqual(awkwardMisses(npmYAML, fromNpmYAML), [], 'npm yaml, awkward keys');
  assert.deepEqual(awkwardMisses(pyYAML, fromPython), [], 'PyYAML, awkward keys');
  assert.deepEqual(strayKeys(pyYAML, fromPython), [], 'PyYAML, keys never written');
  assert.deepEqual(strayKeys(npmYAML, fromNpmYAML), [], 'npm yaml, keys never written');
  // Every key the export holds comes back as itself: as many keys as were written, none retyped.
  assert.equal(Object.keys(npmYAML).length, written.size, 'npm yaml, number of keys');
  assert.equal(Object.keys(pyYAML).length, written.size, 'PyYAML, number of keys');
  // JSON, for completeness: any JSON reader.
  const json = JSON.parse(texts.json);
  assert.deepEqual(misses(json, (got) => got), [], 'JSON');
  assert.deepEqual(strayKeys(json, (got) => got), [], 'JSON, keys never written');
});

test('the .env export reads back with npm dotenv and python-dotenv wherever the format allows', async (t) => {
  const { home, texts } = await exportTexts(t);
  const file = join(home, 'export.env');
  const npmRead = dotenv.parse(texts.env);
  const pythonRead = await readWithPython('dotenv-literal', file);
  assert.deepEqual(strayKeys(npmRead, (got) => got), [], 'npm dotenv, keys never written');
  assert.deepEqual(strayKeys(pythonRead, fromPython), [], 'python-dotenv, keys never written');
  const npm = misses(npmRead, (got) => got);
  const pythonExpanding = misses(await readWithPython('dotenv', file), fromPython);
  const pythonLiteral = misses(pythonRead, fromPython);
  assert.deepEqual(npm, expectedKeys(expectedMisses.npm), 'npm dotenv');
  assert.deepEqual(pythonExpanding, expectedKeys(expectedMisses.python), 'python-dotenv');
  assert.deepEqual(pythonLiteral, expectedKeys(expectedMisses.pythonLiteral), 'python-dotenv without expansion');
  t.diagnostic(`${values.length} values: npm dotenv misses ${npm.length}, python-dotenv ${pythonExpanding.length} ` +
    `(${pythonLiteral.length} without expansion)`);
});
