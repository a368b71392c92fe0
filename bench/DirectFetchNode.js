// The oracledb thin client's side of DirectBench: fetches every row of the
// query three times from the server at 127.0.0.1:<port>/ORCLPDB1 and prints,
// as one JSON line, the fastest run's wall time and its process CPU time.
// Usage: node bench/DirectFetchNode.js <port> <sql> <rows> <array size>
'use strict';

const path = require('node:path');
const oracledb = require(path.join(__dirname, '../tests/oraserver/node_modules/oracledb'));

(async () => {
  const [port, sql, rows, arraySize] = process.argv.slice(2);
  const conn = await oracledb.getConnection({ user: 'bench', password: 'bench',
    connectString: `127.0.0.1:${port}/ORCLPDB1` });
  let best = null;
  for (let i = 0; i < 3; i++) {
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    const r = await conn.execute(sql, [], { fetchArraySize: Number(arraySize),
      prefetchRows: Number(arraySize) });
    const ns = Number(process.hrtime.bigint() - start);
    const used = process.cpuUsage(cpu);
    if (r.rows.length !== Number(rows)) throw new Error(`fetched ${r.rows.length} rows`);
    const cpuUs = used.user + used.system;
    if (!best || ns < best.ns) best = { ns, cpuUs };
  }
  await conn.close();
  console.log(JSON.stringify(best));
})().catch((e) => { console.error(e); process.exit(1); });
