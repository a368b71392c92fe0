// Fetch speed of oraserver as seen by the oracledb thin client: 100 000 rows
// of 5 columns, in rows per second. Baseline, in the same process: a loopback
// TCP socket carrying the same bytes in the same number of round trips.
// Usage: node bench/OraServerFetchBench.js <path of the oraserver program>
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const oracledb = require(path.join(__dirname, '../tests/oraserver/node_modules/oracledb'));

const ROWS = 100000;
const SQL = 'SELECT id, name, amount, born, note FROM bench';
const ARRAY_SIZE = 1000;

function startServer(program, script) {
  return new Promise((resolve, reject) => {
    const proc = spawn(program, ['--port', '0', '--watch-stdin', '--script', script,
      '--user', 'bench:bench'], { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\S+):(\d+)/.exec(out);
      if (m) resolve({ proc, host: m[1], port: Number(m[2]) });
    });
    proc.on('exit', (code) => reject(new Error(`oraserver exited with ${code}`)));
  });
}

// Forwards one connection and counts the bytes and the turns of the server.
function countingProxy(target) {
  const stats = { fromServer: 0, turns: 0 };
  const server = net.createServer((client) => {
    const upstream = net.connect(target.port, target.host);
    client.on('data', (d) => { stats.turns++; upstream.write(d); });
    upstream.on('data', (d) => { stats.fromServer += d.length; client.write(d); });
    client.on('close', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, stats })));
}

async function fetchAll(port) {
  const conn = await oracledb.getConnection({ user: 'bench', password: 'bench',
    connectString: `127.0.0.1:${port}/ORCLPDB1` });
  const start = process.hrtime.bigint();
  const r = await conn.execute(SQL, [], { fetchArraySize: ARRAY_SIZE, prefetchRows: ARRAY_SIZE });
  const ns = Number(process.hrtime.bigint() - start);
  if (r.rows.length !== ROWS) throw new Error(`fetched ${r.rows.length} rows`);
  await conn.close();
  return ns;
}

// The same bytes over loopback, in the same number of request/response turns.
async function loopback(bytes, turns) {
  const chunk = Buffer.alloc(Math.ceil(bytes / turns), 0x5a);
  const server = net.createServer((s) => s.on('data', () => s.write(chunk)));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const sock = net.connect(server.address().port, '127.0.0.1');
  await new Promise((r) => sock.on('connect', r));
  const start = process.hrtime.bigint();
  for (let i = 0; i < turns; i++) {
    await new Promise((resolve) => {
      let got = 0;
      const onData = (d) => {
        got += d.length;
        if (got >= chunk.length) { sock.off('data', onData); resolve(); }
      };
      sock.on('data', onData);
      sock.write('x'.repeat(24));
    });
  }
  const ns = Number(process.hrtime.bigint() - start);
  sock.destroy();
  server.close();
  return ns;
}

(async () => {
  const program = process.argv[2];
  if (!program) throw new Error('usage: node OraServerFetchBench.js <oraserver>');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'oraserver-bench-'));
  const script = path.join(dir, 'bench.script');
  fs.writeFileSync(script, [
    'sql CREATE TABLE bench (id NUMBER(10), name VARCHAR2(30), amount NUMBER(12,2), born DATE, note VARCHAR2(100))',
    `sql INSERT INTO bench WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ${ROWS}) ` +
      "SELECT i, 'name ' || i, i * 1.25, date('2024-01-01', '+' || (i % 365) || ' days') || ' 00:00:00', " +
      "'a note of some length for row ' || i FROM c",
  ].join('\n') + '\n');
  const srv = await startServer(program, script);
  try {
    const { server: proxy, stats } = await countingProxy(srv);
    await fetchAll(proxy.address().port); // warm-up, counted
    proxy.close();
    const bytes = stats.fromServer;
    const turns = stats.turns;
    let best = Infinity;
    for (let i = 0; i < 3; i++) best = Math.min(best, await fetchAll(srv.port));
    const base = await loopback(bytes, turns);
    const rowsPerSec = ROWS / (best / 1e9);
    console.log(`OraServerFetch/oracledb-thin   ${ROWS} rows x 5 columns  ${(best / 1e6).toFixed(1)} ms  ` +
      `${Math.round(rowsPerSec)} rows/s  (${(bytes / 1e6).toFixed(1)} MB, ${turns} round trips)`);
    console.log(`baseline/loopback-socket       same bytes and round trips  ${(base / 1e6).toFixed(1)} ms  ` +
      `${Math.round(ROWS / (base / 1e9))} rows/s`);
    console.log(`ratio fetch/baseline           ${(best / base).toFixed(2)}`);
  } finally {
    srv.proc.stdin.end();
    await new Promise((r) => srv.proc.on('exit', r));
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
