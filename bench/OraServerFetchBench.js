// Fetch speed of oraserver as seen by the oracledb thin client: 100 000 rows
// of 5 columns, in rows per second, with the CPU time the client (this
// process) and the server spent on it, told apart. Baseline, in the same
// process: a loopback TCP socket carrying the same bytes in the same number of
// round trips, both counted over the timed part only (the query and its
// fetches, not the logon). Rounds alternate the fetch and the baseline. As in
// BenchRatio: while the middle half of the round ratios spreads over 2x,
// more rounds run (for up to twice the time of the first ones), and rounds
// that still disagree are reported as such.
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
const ROUNDS = 9;
const MAX_SPREAD = 2;
const EXTRA_TIME_FACTOR = 2;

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

// Forwards one connection and counts the bytes from the server and the turns
// of the client (requests that the server answers).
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

function connect(port) {
  return oracledb.getConnection({ user: 'bench', password: 'bench',
    connectString: `127.0.0.1:${port}/ORCLPDB1` });
}

// CPU seconds all threads of a process have used (Linux; null elsewhere).
function processCpu(pid) {
  try {
    let ns = 0;
    for (const t of fs.readdirSync(`/proc/${pid}/task`))
      ns += Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
    return ns / 1e9;
  } catch (e) {
    return null;
  }
}

function ownCpu() {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1e6;
}

// The timed part: the query executed and all its rows fetched on an open
// connection. Returns wall seconds and the client's and the server's CPU
// seconds over it; with stats, also the bytes and turns it took.
async function fetchAll(conn, serverPid, stats) {
  const before = stats ? { ...stats } : null;
  const serverStart = processCpu(serverPid);
  const clientStart = ownCpu();
  const start = process.hrtime.bigint();
  const r = await conn.execute(SQL, [], { fetchArraySize: ARRAY_SIZE, prefetchRows: ARRAY_SIZE });
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const client = ownCpu() - clientStart;
  const serverEnd = processCpu(serverPid);
  if (r.rows.length !== ROWS) throw new Error(`fetched ${r.rows.length} rows`);
  const result = { wall, client, server: serverStart === null ? null : serverEnd - serverStart };
  if (stats) {
    result.bytes = stats.fromServer - before.fromServer;
    result.turns = stats.turns - before.turns;
  }
  return result;
}

// A server that answers each request of 24 bytes with a chunk, and a client
// that sends the requests one after the other: the same bytes over loopback
// in the same number of request/response turns.
async function startLoopback(bytes, turns) {
  const chunk = Buffer.alloc(Math.ceil(bytes / turns), 0x5a);
  const server = net.createServer((s) => s.on('data', () => s.write(chunk)));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const sock = net.connect(server.address().port, '127.0.0.1');
  await new Promise((r) => sock.on('connect', r));
  const request = 'x'.repeat(24);
  const run = async () => {
    const start = process.hrtime.bigint();
    for (let i = 0; i < turns; i++) {
      await new Promise((resolve) => {
        let got = 0;
        const onData = (d) => {
          got += d.length;
          if (got >= chunk.length) { sock.off('data', onData); resolve(); }
        };
        sock.on('data', onData);
        sock.write(request);
      });
    }
    return Number(process.hrtime.bigint() - start) / 1e9;
  };
  const close = () => { sock.destroy(); server.close(); };
  return { run, close };
}

function median(v) {
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// The value below which a share q of the values lie, between neighbours.
function quantile(v, q) {
  const s = [...v].sort((a, b) => a - b);
  const at = q * (s.length - 1);
  const low = Math.floor(at);
  const high = Math.min(low + 1, s.length - 1);
  return s[low] + (s[high] - s[low]) * (at - low);
}

// The middle half of the rounds (lower to upper quartile) and whether it
// lies within MAX_SPREAD.
function spread(v) {
  const q1 = quantile(v, 0.25);
  const q3 = quantile(v, 0.75);
  return { q1, q3, agrees: q1 > 0 && q3 / q1 <= MAX_SPREAD };
}

function ms(seconds) {
  return seconds === null ? 'n/a' : `${(seconds * 1e3).toFixed(1)} ms`;
}

(async () => {
  const program = process.argv[2];
  if (!program) throw new Error('usage: node OraServerFetchBench.js <oraserver>');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'oraserver-bench-'));
  const script = path.join(dir, 'bench.script');
  fs.writeFileSync(script, [
    'sql CREATE TABLE bench (id NUMBER(10), name VARCHAR2(30), amount NUMBER(12,2), born DATE, note VARCHAR2(100))',
    `sql INSERT INTO bench WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ${ROWS}) ` +
      "SELECT i, 'name ' || i, i * 1.25, DATE '2024-01-01' + MOD(i, 365), " +
      "'a note of some length for row ' || i FROM c",
  ].join('\n') + '\n');
  const srv = await startServer(program, script);
  try {
    // The bytes and turns of the timed part, counted through a proxy on the
    // second fetch of a connection, as the timed rounds see it (the first
    // also warms up the server and the client's statement cache).
    const { server: proxy, stats } = await countingProxy(srv);
    const counted = await connect(proxy.address().port);
    await fetchAll(counted, srv.proc.pid, null);
    const traffic = await fetchAll(counted, srv.proc.pid, stats);
    await counted.close();
    proxy.close();
    const loop = await startLoopback(traffic.bytes, traffic.turns);
    // The timed rounds, straight to the server: the fetch, then the baseline.
    const conn = await connect(srv.port);
    await fetchAll(conn, srv.proc.pid, null);
    const rounds = [];
    const round = async () => {
      const f = await fetchAll(conn, srv.proc.pid, null);
      const base = await loop.run();
      rounds.push({ ...f, base, ratio: base / f.wall });
    };
    const started = process.hrtime.bigint();
    for (let i = 0; i < ROUNDS; i++)
      await round();
    const firstTime = Number(process.hrtime.bigint() - started) / 1e9;
    while (!spread(rounds.map((r) => r.ratio)).agrees &&
      Number(process.hrtime.bigint() - started) / 1e9 < firstTime * (1 + EXTRA_TIME_FACTOR))
      await round();
    await conn.close();
    loop.close();
    const wall = median(rounds.map((r) => r.wall));
    const client = median(rounds.map((r) => r.client));
    const server = rounds[0].server === null ? null : median(rounds.map((r) => r.server));
    const base = median(rounds.map((r) => r.base));
    const ratios = rounds.map((r) => r.ratio);
    const s = spread(ratios);
    console.log(`query and fetch of ${ROWS} rows x 5 columns, ${ARRAY_SIZE} rows a round trip; ` +
      `medians of ${rounds.length} rounds, each the fetch then the baseline`);
    console.log(`  timed part: ${(traffic.bytes / 1e6).toFixed(2)} MB from the server in ` +
      `${traffic.turns} round trips`);
    console.log(`  OraServerFetch/oracledb-thin    ${ms(wall)}  ${Math.round(ROWS / wall)} rows/s  ` +
      `CPU: client ${ms(client)}, oraserver ${ms(server)}`);
    console.log(`  baseline/loopback-socket        ${ms(base)}  same bytes and round trips`);
    console.log(`  throughput ratio fetch / baseline  ${median(ratios).toFixed(3)}  ` +
      `[${s.q1.toFixed(3)} .. ${s.q3.toFixed(3)}] ` +
      `(${Math.min(...ratios).toFixed(3)} .. ${Math.max(...ratios).toFixed(3)})  no goal; ` +
      (s.agrees ? 'the rounds agree' :
        `the middle half of the rounds spreads ${(s.q3 / s.q1).toFixed(2)}x: they do not agree`));
  } finally {
    srv.proc.stdin.end();
    await new Promise((r) => srv.proc.on('exit', r));
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
