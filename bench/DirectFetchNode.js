// The oracledb thin client's side of DirectBench: connects once to the server
// at 127.0.0.1:<port>/ORCLPDB1, then for each line "fetch" on standard input
// runs the query, keeping every row with every value decoded (numbers, text,
// dates as Date objects), and prints one JSON line: the wall time and the
// process CPU time of the execute and its fetches, the row count and a
// checksum over the decoded values, computed after the clock stops.
// Usage: node bench/DirectFetchNode.js <port> <sql> <array size>
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const oracledb = require(path.join(__dirname, '../tests/oraserver/node_modules/oracledb'));

// The same sum DirectBench makes of its rows: id, amount in cents, the date
// in whole days since 1970, and the lengths of both texts.
function checksum(rows) {
  let sum = 0;
  for (const r of rows)
    sum += r[0] + Math.round(r[2] * 100) + Math.round(r[3].getTime() / 86400000) +
      r[1].length + r[4].length;
  return sum;
}

(async () => {
  const [port, sql, arraySize] = process.argv.slice(2);
  const conn = await oracledb.getConnection({ user: 'bench', password: 'bench',
    connectString: `127.0.0.1:${port}/ORCLPDB1` });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (line !== 'fetch')
      break;
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    const r = await conn.execute(sql, [], { fetchArraySize: Number(arraySize),
      prefetchRows: Number(arraySize) });
    const ns = Number(process.hrtime.bigint() - start);
    const used = process.cpuUsage(cpu);
    console.log(JSON.stringify({ ns, cpuUs: used.user + used.system, rows: r.rows.length,
      checksum: checksum(r.rows) }));
  }
  await conn.close();
})().catch((e) => { console.error(e); process.exit(1); });
