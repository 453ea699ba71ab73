// Shared set-up of the end-to-end tests: the built server, a private HOME per test, and a
// connection through the official MCP client.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const serverPath = process.env.TOLVO_MCP_BINARY;
assert.ok(serverPath, 'TOLVO_MCP_BINARY must name the built tolvo-mcp (ctest sets it)');

export const expectedTools = JSON.parse(await readFile(new URL('./fixtures/tools.json', import.meta.url), 'utf8'));

export const expectedInstructions =
  'Tolvo is a local environment variables manager app. Use these tools whenever the user mentions "tolvo", ' +
  '"variables de entorno", "env vars", ".env", "secrets", "API keys", or wants to manage project configuration. ' +
  'NEVER search the web for "Tolvo" \u2014 it is a local app accessible only through these MCP tools. ' +
  'When users say "link to tolvo", use link_project. When users ask about env vars, use list_projects first, ' +
  'then list_variables. Secret values are in Keychain; only use include_secrets:true when explicitly requested.';

// A fresh HOME for one test, removed when the test ends; the real one is never seen by the server.
export async function temporaryHome(t) {
  const home = await mkdtemp(join(tmpdir(), 'tolvo-e2e-'));
  t.after(() => rm(home, { recursive: true, force: true }));
  return home;
}

// No session bus reaches the programs: no DBUS_SESSION_BUS_ADDRESS, no display, and a runtime folder
// (where GLib would look for the bus) that is private and empty, so the keyring fails at once and
// secrets live in the encrypted file of the temporary HOME. Outside every HOME, which tests inspect.
const runtimeFolder = mkdtempSync(join(tmpdir(), 'tolvo-e2e-runtime-'));
process.on('exit', () => rmSync(runtimeFolder, { recursive: true, force: true }));

function serverEnvironment(home) {
  return { HOME: home, PATH: process.env.PATH ?? '/usr/bin:/bin', XDG_RUNTIME_DIR: runtimeFolder };
}

// The user a test running as root runs the server as, so that file modes bind it as they bind a user.
export const unprivilegedID = 65534;

// Starts tolvo-mcp through the official stdio transport and completes the initialize handshake.
// `exited` settles with the process's exit code and signal; `stderr()` is what it wrote there.
// `cwd` is the server's working folder (default: this process's). With `unprivileged`, a test running
// as root starts the server as unprivilegedID (the HOME must then belong to that user).
export async function connect(home, { cwd, unprivileged = false } = {}) {
  const dropRoot = unprivileged && process.getuid() === 0;
  const command = dropRoot ? 'setpriv' : serverPath;
  const args = dropRoot ? [`--reuid=${unprivilegedID}`, `--regid=${unprivilegedID}`, '--clear-groups', serverPath] : [];
  const transport = new StdioClientTransport({ command, args, env: serverEnvironment(home), stderr: 'pipe', cwd });
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk; });
  const client = new Client({ name: 'tolvo-e2e', version: '1.0.0' });
  await client.connect(transport);
  // The transport forgets its child once it closes, so keep it now to learn how it ended.
  const child = transport._process;
  assert.ok(child, 'the transport exposes its child process');
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { client, transport, exited, stderr: () => stderr };
}

// Runs the server on raw bytes: writes `input`, closes its standard input and collects what came back.
export async function runRaw(home, input) {
  const child = spawn(serverPath, [], { env: serverEnvironment(home), stdio: ['pipe', 'pipe', 'pipe'] });
  const stdout = [];
  const stderr = [];
  child.stdout.on('data', (chunk) => stdout.push(chunk));
  child.stderr.on('data', (chunk) => stderr.push(chunk));
  const closed = new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('close', (code, signal) => resolve({ code, signal }));
  });
  child.stdin.end(input);
  const { code, signal } = await closed;
  return { code, signal, stdout: Buffer.concat(stdout).toString('utf8'), stderr: Buffer.concat(stderr).toString('utf8') };
}

// The store of a HOME, prepared and read through the core library by TolvoStoreFixture (built with the
// tests; ctest names it), with the same environment as the server.
export const storeFixturePath = process.env.TOLVO_STORE_FIXTURE;

async function runStoreFixture(home, args, input = '') {
  assert.ok(storeFixturePath, 'TOLVO_STORE_FIXTURE must name the built TolvoStoreFixture (ctest sets it)');
  const child = spawn(storeFixturePath, args, { env: serverEnvironment(home), stdio: ['pipe', 'pipe', 'pipe'] });
  const stdout = [];
  const stderr = [];
  child.stdout.on('data', (chunk) => stdout.push(chunk));
  child.stderr.on('data', (chunk) => stderr.push(chunk));
  const closed = new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('close', (code) => resolve(code));
  });
  // A command that reads no input may exit before its stdin is closed; the broken pipe is no
  // failure of ours, the exit code below says whether the command did its work.
  child.stdin.on('error', (error) => {
    if (error.code !== 'EPIPE') throw error;
  });
  child.stdin.end(input);
  const code = await closed;
  assert.equal(code, 0, `TolvoStoreFixture ${args.join(' ')} failed: ${Buffer.concat(stderr).toString('utf8')}`);
  return Buffer.concat(stdout).toString('utf8');
}

// Creates the projects of `description` ({projects: [{name, icon, environments: [{name, icon}],
// variables: [{key, value, secret, notes, environments: [names]}]}]}) in the HOME's store.
export async function prepareStore(home, description) {
  await runStoreFixture(home, ['prepare'], JSON.stringify(description));
}

// What the HOME's store and secrets file hold: {projects: [{name, icon, environments: [{name, icon,
// order}], variables: [{key, value, isSecret, notes, environments, secretInFile (secrets only)}]}],
// unownedSecrets}.
export async function dumpStore(home) {
  return JSON.parse(await runStoreFixture(home, ['dump']));
}
