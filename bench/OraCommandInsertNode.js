// The oracledb thin client's side of OraCommandBench: connects once to the
// server at 127.0.0.1:<port>/ORCLPDB1, then for each line "insert" on
// standard input empties the table and inserts the rows in batches through
// executeMany, each batch committed, and prints one JSON line: the wall time,
// the process CPU time and the rows inserted.
// Usage: node bench/OraCommandInsertNode.js <port> <rows> <batch>
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const oracledb = require(path.join(__dirname, '../tests/oraserver/node_modules/oracledb'));

const SQL = 'INSERT INTO ins VALUES (:1, :2, :3, :4, :5)';
const BORN = new Date(Date.UTC(2024, 0, 1));

(async () => {
  const [port, rows, batch] = process.argv.slice(2).map(Number);
  const conn = await oracledb.getConnection({ user: 'bench', password: 'bench',
    connectString: `127.0.0.1:${port}/ORCLPDB1` });
  const bindDefs = [
    { type: oracledb.NUMBER }, { type: oracledb.STRING, maxSize: 40 },
    { type: oracledb.NUMBER }, { type: oracledb.DATE },
    { type: oracledb.STRING, maxSize: 100 }];
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (line !== 'insert')
      break;
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    await conn.execute('DELETE FROM ins', [], { autoCommit: true });
    let done = 0;
    for (let first = 0; first < rows; first += batch) {
      const data = [];
      for (let i = first; i < first + batch; i++)
        data.push([i, 'name ' + i, i * 1.25, BORN, 'a note of some length for row ' + i]);
      const r = await conn.executeMany(SQL, data, { autoCommit: true, bindDefs });
      done += r.rowsAffected;
    }
    const ns = Number(process.hrtime.bigint() - start);
    const used = process.cpuUsage(cpu);
    console.log(JSON.stringify({ ns, cpuUs: used.user + used.system, rows: done }));
  }
  await conn.close();
})().catch((e) => { console.error(e); process.exit(1); });
