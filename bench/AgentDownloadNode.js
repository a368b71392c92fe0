// The oracledb thin client's side of AgentBench: for each line "fetch" on
// standard input it connects to the server at 127.0.0.1:<port>/ORCLPDB1 as
// the agent does on each run, fetches the published program's BLOB as one
// buffer, writes it to <file> and flushes it to disk, disconnects, and prints
// one JSON line: the wall time and the process CPU time of all that, and the
// bytes written.
// Usage: node bench/AgentDownloadNode.js <port> <file>
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const oracledb = require(path.join(__dirname, '../tests/oraserver/node_modules/oracledb'));

(async () => {
  const [port, file] = process.argv.slice(2);
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (line !== 'fetch')
      break;
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    const conn = await oracledb.getConnection({ user: 'bench', password: 'bench',
      connectString: `127.0.0.1:${port}/ORCLPDB1` });
    const r = await conn.execute("SELECT bfile FROM appinfo WHERE gu = '2'", [],
      { fetchInfo: { BFILE: { type: oracledb.BUFFER } } });
    const data = r.rows[0][0];
    const fd = fs.openSync(file, 'w', 0o755);
    fs.writeSync(fd, data);
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    await conn.close();
    const ns = Number(process.hrtime.bigint() - start);
    const used = process.cpuUsage(cpu);
    console.log(JSON.stringify({ ns, cpuUs: used.user + used.system, bytes: data.length }));
  }
})().catch((e) => { console.error(e); process.exit(1); });
