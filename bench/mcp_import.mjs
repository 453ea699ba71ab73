#!/usr/bin/env node
// Times "import_env" as an assistant feels it: the built tolvo-mcp over stdio (raw JSON-RPC on its
// pipes), importing 10,000 plain entries and 1,000 secret entries into fresh projects, several times.
// The projects are prepared by TolvoStoreFixture (built with the tests) through the core library.
// Usage: node bench/mcp_import.mjs [path/to/tolvo-mcp [path/to/TolvoStoreFixture]]
//        (defaults: build/bin/tolvo-mcp and the TolvoStoreFixture beside it)
// Runs with a private temporary HOME and no session bus (secrets go to the encrypted file).
// Targets: 10,000 plain entries under 1 s; 1,000 secret entries under 2 s.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const serverPath = resolve(process.argv[2] ?? process.env.TOLVO_MCP_BINARY ?? join(here, '..', 'build', 'bin', 'tolvo-mcp'));
const fixturePath = resolve(process.argv[3] ?? process.env.TOLVO_STORE_FIXTURE ?? join(dirname(serverPath), 'TolvoStoreFixture'));
const runs = 5;

const home = mkdtempSync(join(tmpdir(), 'tolvo-bench-'));
process.on('exit', () => rmSync(home, { recursive: true, force: true }));
mkdirSync(join(home, '.runtime'), { mode: 0o700 });
const env = { HOME: home, PATH: process.env.PATH, XDG_RUNTIME_DIR: join(home, '.runtime') };

const cases = [
  { name: '10,000 plain entries', prefix: 'SETTING_', count: 10000 },
  { name: '1,000 secret entries', prefix: 'API_TOKEN_', count: 1000 },
];
const projectName = (c, run) => `${c.prefix}${run}`;
const seeded = spawnSync(fixturePath, ['prepare'], {
  env,
  input: JSON.stringify({ projects: cases.flatMap((c) => Array.from({ length: runs }, (_, run) => ({ name: projectName(c, run), environments: [{ name: 'development' }] }))) }),
});
if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);

const child = spawn(serverPath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
let pending = '';
const waiting = [];
child.stdout.setEncoding('utf8');
child.stdout.on('data', (chunk) => {
  pending += chunk;
  let newline;
  while ((newline = pending.indexOf('\n')) >= 0) {
    const line = pending.slice(0, newline);
    pending = pending.slice(newline + 1);
    waiting.shift()?.(JSON.parse(line));
  }
});
let nextId = 0;
const request = (method, params) => new Promise((answer) => {
  waiting.push(answer);
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: ++nextId, method, params }) + '\n');
});
await request('initialize', { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } });

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
for (const c of cases) {
  const content = Array.from({ length: c.count }, (_, i) => `${c.prefix}${i}=value-${i}-0123456789abcdef`).join('\n');
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const started = performance.now();
    const answer = await request('tools/call', { name: 'import_env', arguments: { project: projectName(c, run), environment: 'development', content } });
    times.push(performance.now() - started);
    const text = answer.result?.content?.[0]?.text ?? JSON.stringify(answer);
    if (!text.endsWith(`  Imported: ${c.count}`)) throw new Error(`import failed: ${text}`);
  }
  console.log(`import_env, ${c.name}: median ${median(times).toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms over ${runs} runs`);
}
child.stdin.end();
