#!/usr/bin/env node
// Measures tolvo-mcp as an assistant feels it, over raw JSON-RPC on the child's pipes:
//  - start to "initialize" answered (the request is written right after spawning), over several starts;
//  - the median round trip of 1,000 sequential "tools/list" calls and of 1,000 "resources/read" calls;
//  - against a store of 10,000 variables (20 projects of 500, every tenth secret, every second shared,
//    prepared by TolvoStoreFixture through the core library): "get_variable" and "set_variable" round
//    trips, plain and secret, and "resources/read" of the project list and of a 500-variable environment.
// Usage: node bench/mcp_roundtrip.mjs [path/to/tolvo-mcp [path/to/TolvoStoreFixture]]
//        (defaults: build/bin/tolvo-mcp and the TolvoStoreFixture beside it)
// Runs with a private temporary HOME and no session bus (secrets go to the encrypted file only).
// Targets: initialize within 25 ms; tools/list and resources/read on an empty store under 0.2 ms;
// get_variable under 0.5 ms; a plain set_variable under 3 ms.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const serverPath = resolve(process.argv[2] ?? process.env.TOLVO_MCP_BINARY ?? join(here, '..', 'build', 'bin', 'tolvo-mcp'));
const starts = 30;
const calls = 1000;

const fixturePath = resolve(process.argv[3] ?? process.env.TOLVO_STORE_FIXTURE ?? join(dirname(serverPath), 'TolvoStoreFixture'));

const home = mkdtempSync(join(tmpdir(), 'tolvo-bench-'));
const runtime = mkdtempSync(join(tmpdir(), 'tolvo-bench-runtime-'));
process.on('exit', () => {
  rmSync(home, { recursive: true, force: true });
  rmSync(runtime, { recursive: true, force: true });
});
const environment = { HOME: home, PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime };

function startServer() {
  const child = spawn(serverPath, [], { env: environment, stdio: ['pipe', 'pipe', 'inherit'] });
  let pending = '';
  const waiting = [];
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    let newline;
    while ((newline = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, newline);
      pending = pending.slice(newline + 1);
      waiting.shift()?.(line);
    }
  });
  const exited = new Promise((resolveExit) => child.once('exit', (code) => resolveExit(code)));
  let nextId = 0;
  return {
    request(method, params = {}) {
      return new Promise((resolveAnswer) => {
        waiting.push(resolveAnswer);
        child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: ++nextId, method, params }) + '\n');
      });
    },
    async stop() {
      child.stdin.end();
      const code = await exited;
      if (code !== 0) throw new Error(`tolvo-mcp exited with status ${code}`);
    },
  };
}

const initializeParams = { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// `params` may be a function of the call's index, for calls that must differ (values to set).
async function timeCalls(server, method, params, count = calls) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    const request = typeof params === 'function' ? params(i) : params;
    const started = performance.now();
    const answer = await server.request(method, request);
    times.push(performance.now() - started);
    if (!answer.includes('"result"') || answer.includes('"isError"')) throw new Error(`${method} failed: ${answer}`);
  }
  return times;
}

const tool = (name, args) => ({ name, arguments: args });

const startTimes = [];
for (let i = 0; i < starts; ++i) {
  const started = performance.now();
  const server = startServer();
  const answer = await server.request('initialize', initializeParams);
  startTimes.push(performance.now() - started);
  if (!answer.includes('"serverInfo"')) throw new Error(`initialize failed: ${answer}`);
  await server.stop();
}

const server = startServer();
await server.request('initialize', initializeParams);
const toolsList = await timeCalls(server, 'tools/list', {});
const resourcesRead = await timeCalls(server, 'resources/read', { uri: 'tolvo://projects' });
await server.stop();

// The same store for every program of the run: 20 projects of 500 variables.
const prepareStarted = performance.now();
execFileSync(fixturePath, ['populate', '20', '500'], { env: environment, stdio: ['ignore', 'ignore', 'inherit'] });
const prepareTime = performance.now() - prepareStarted;

const populated = startServer();
await populated.request('initialize', initializeParams);
const at = { project: 'Project 7', environment: 'development' };
const firstTouch = await timeCalls(populated, 'tools/call', tool('get_variable', { ...at, key: 'KEY_251' }), 1);
const getPlain = await timeCalls(populated, 'tools/call', tool('get_variable', { ...at, key: 'KEY_251' }));
const getSecret = await timeCalls(populated, 'tools/call', tool('get_variable', { ...at, key: 'KEY_250' }));
const setPlain = await timeCalls(populated, 'tools/call', (i) => tool('set_variable', { ...at, key: 'KEY_253', value: `plain-${i}` }));
const setNew = await timeCalls(populated, 'tools/call', (i) => tool('set_variable', { ...at, key: `NEW_${i}`, value: 'v' }));
const setSecret = await timeCalls(populated, 'tools/call',
  (i) => tool('set_variable', { ...at, key: 'KEY_260', value: `secret-${i}`, secret: true }), 200);
const readProjects = await timeCalls(populated, 'resources/read', { uri: 'tolvo://projects' });
const readVariables = await timeCalls(populated, 'resources/read', { uri: 'tolvo://project/Project 7/development/variables' });
await populated.stop();

const ms = (value) => `${value.toFixed(3)} ms`;
const report = (label, times, target) =>
  console.log(`${label}: median ${ms(median(times))}, max ${ms(Math.max(...times))} over ${times.length} calls${target ? ` (target ${target})` : ''}`);
console.log(`tolvo-mcp: ${serverPath}`);
console.log(`start to initialize answered: median ${ms(median(startTimes))}, max ${ms(Math.max(...startTimes))} over ${starts} starts (target 25 ms)`);
console.log(`tools/list round trip: median ${ms(median(toolsList))} over ${calls} calls (target 0.2 ms)`);
console.log(`resources/read tolvo://projects round trip: median ${ms(median(resourcesRead))} over ${calls} calls (target 0.2 ms)`);
console.log(`store of 10,000 variables prepared in ${ms(prepareTime)}; first get_variable (opens the store): ${ms(firstTouch[0])}`);
report('get_variable, plain', getPlain, '0.5 ms');
report('get_variable, secret (read from the secrets file)', getSecret, '0.5 ms');
report('set_variable, plain update', setPlain, '3 ms');
report('set_variable, new plain variable', setNew, '3 ms');
report('set_variable, secret update (secrets file of 1,000 entries)', setSecret);
report('resources/read tolvo://projects, 20 projects', readProjects);
report('resources/read of a 500-variable environment', readVariables);
