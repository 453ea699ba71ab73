#!/usr/bin/env node
// Measures tolvo-mcp as an assistant feels it, over raw JSON-RPC on the child's pipes:
//  - start to "initialize" answered (the request is written right after spawning), over several starts;
//  - the median round trip of 1,000 sequential "tools/list" calls and of 1,000 "resources/read" calls.
// Usage: node bench/mcp_roundtrip.mjs [path/to/tolvo-mcp]   (default: build/bin/tolvo-mcp)
// Runs with a private temporary HOME; targets: initialize within 25 ms, round trip under 0.2 ms.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const serverPath = resolve(process.argv[2] ?? process.env.TOLVO_MCP_BINARY ?? join(here, '..', 'build', 'bin', 'tolvo-mcp'));
const starts = 30;
const calls = 1000;

const home = mkdtempSync(join(tmpdir(), 'tolvo-bench-'));
process.on('exit', () => rmSync(home, { recursive: true, force: true }));

function startServer() {
  const child = spawn(serverPath, [], { env: { HOME: home, PATH: process.env.PATH }, stdio: ['pipe', 'pipe', 'inherit'] });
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

async function timeCalls(server, method, params) {
  const times = [];
  for (let i = 0; i < calls; ++i) {
    const started = performance.now();
    const answer = await server.request(method, params);
    times.push(performance.now() - started);
    if (!answer.includes('"result"')) throw new Error(`${method} failed: ${answer}`);
  }
  return times;
}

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

const ms = (value) => `${value.toFixed(3)} ms`;
console.log(`tolvo-mcp: ${serverPath}`);
console.log(`start to initialize answered: median ${ms(median(startTimes))}, max ${ms(Math.max(...startTimes))} over ${starts} starts (target 25 ms)`);
console.log(`tools/list round trip: median ${ms(median(toolsList))} over ${calls} calls (target 0.2 ms)`);
console.log(`resources/read tolvo://projects round trip: median ${ms(median(resourcesRead))} over ${calls} calls (target 0.2 ms)`);
