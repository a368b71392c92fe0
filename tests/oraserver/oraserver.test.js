// Checks oraserver with an independent client: the npm package oracledb in
// thin mode, which talks to real Oracle servers. Run by CTest with the path
// of the built oraserver program in ORASERVER.
'use strict';

process.env.TZ = 'UTC'; // DATE values come back in the client's local time

const { test: nodeTest, describe, before, after } = require('node:test');
// A test that hangs (a reply the client waits for in vain) fails on its own
// after two minutes instead of holding the whole suite until the CTest timeout.
// Set per test: Debian 12's node 18 has no --test-timeout option.
const test = (name, fn) => nodeTest(name, { timeout: 120000 }, fn);
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const oracledb = require('oracledb');

const ORASERVER = process.env.ORASERVER || process.argv[2];
if (!ORASERVER) throw new Error('set ORASERVER to the oraserver program');

// 5 MB of bytes that every position tells apart.
const quillon = Buffer.alloc(5 * 1024 * 1024);
for (let i = 0; i < quillon.length; i++) quillon[i] = (Math.imul(i, 2654435761) >>> 24) & 0xff;

const servers = [];
let dir, main, tiny;

function startServer(extra) {
  return new Promise((resolve, reject) => {
    const proc = spawn(ORASERVER, ['--port', '0', '--watch-stdin',
      '--script', path.join(dir, 'fixture.script'),
      '--user', 'scott:tiger:12c', '--user', 'legacy:oldpw:11g', '--user', 'boss:chief:12c:sysdba',
      ...extra],
    { stdio: ['pipe', 'pipe', 'inherit'] });
    proc.output = '';
    proc.stdout.on('data', (d) => {
      proc.output += d;
      const m = /listening on (\S+):(\d+)/.exec(proc.output);
      if (m) resolve({ proc, port: Number(m[2]), host: m[1] });
    });
    proc.on('exit', (code) => reject(new Error(`oraserver exited with ${code}: ${proc.output}`)));
    servers.push(proc);
  });
}

// The server's standard output from offset From on, once Pattern matches it
// (a server run with --log-sessions reports statements and closed sessions).
function waitForOutput(srv, pattern, from = 0) {
  return new Promise((resolve) => {
    const check = () => {
      const m = pattern.exec(srv.proc.output.slice(from));
      if (!m) return false;
      srv.proc.stdout.off('data', check);
      resolve(m);
      return true;
    };
    if (!check()) srv.proc.stdout.on('data', check);
  });
}

const connect = (srv, user = 'scott', password = 'tiger', service = 'ORCLPDB1') =>
  oracledb.getConnection({ user, password, connectString: `${srv.host}:${srv.port}/${service}` });

// One row of a table of cases: a number is the Oracle error the statement
// must raise, a string the first line of its error's text, anything else
// the rows it must return.
async function expectCase(conn, sql, binds, expected, options = {}) {
  if (typeof expected === 'number')
    await assert.rejects(conn.execute(sql, binds, options), { errorNum: expected }, sql);
  else if (typeof expected === 'string')
    await assert.rejects(conn.execute(sql, binds, options),
      (e) => e.message.split('\n')[0] === expected, sql);
  else
    assert.deepStrictEqual((await conn.execute(sql, binds, options)).rows, expected, sql);
}

async function withConnection(srv, body) {
  const conn = await connect(srv);
  try {
    return await body(conn);
  } finally {
    await conn.close();
  }
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'oraserver-node-'));
  fs.writeFileSync(path.join(dir, 'quillon.bin'), quillon);
  fs.copyFileSync(path.join(__dirname, 'fixture.script'), path.join(dir, 'fixture.script'));
  [main, tiny] = await Promise.all([
    startServer(['--sid', 'ORCL', '--service', 'ORCLPDB1']),
    startServer(['--sdu', '512', '--split-every', '7', '--resend']),
  ]);
});

after(async () => {
  for (const proc of servers) {
    proc.stdin.end();
    if (proc.exitCode === null) await new Promise((r) => proc.on('exit', r));
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

// A logon AS SYSDBA or AS SYSOPER is a session of SYS or PUBLIC for a user
// holding the privilege (boss); any other is refused with ORA-01031 once
// its password checks out. Each case: user, password, privilege, then the
// session's USER or the error.
test('grants SYSDBA and SYSOPER logons only to users holding them', async () => {
  const cases = [
    ['scott', 'tiger', oracledb.SYSDBA, 1031],
    ['scott', 'tiger', oracledb.SYSOPER, 1031],
    ['scott', 'wrong', oracledb.SYSDBA, 1017],
    ['boss', 'wrong', oracledb.SYSDBA, 1017],
    ['boss', 'chief', oracledb.SYSDBA, 'SYS'],
    ['boss', 'chief', oracledb.SYSOPER, 'PUBLIC'],
    ['boss', 'chief', undefined, 'BOSS'],
  ];
  for (const [user, password, privilege, expected] of cases) {
    const logon = oracledb.getConnection({ user, password, privilege,
      connectString: `${main.host}:${main.port}/ORCLPDB1` });
    if (typeof expected === 'number') {
      await assert.rejects(logon, { errorNum: expected }, `${user} ${privilege}`);
      continue;
    }
    const conn = await logon;
    try {
      assert.deepStrictEqual((await conn.execute('SELECT USER FROM dual')).rows, [[expected]]);
    } finally {
      await conn.close();
    }
  }
});

test('logs on with the 12c and the 11g verifier, by service and by SID', async () => {
  for (const [user, password] of [['scott', 'tiger'], ['legacy', 'oldpw']]) {
    const conn = await connect(main, user, password);
    const r = await conn.execute('SELECT 1 + 1 FROM DUAL');
    assert.deepStrictEqual(r.rows, [[2]]);
    await conn.close();
  }
  const bySid = await oracledb.getConnection({
    user: 'LEGACY', password: 'oldpw',
    connectString: `(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=${main.host})(PORT=${main.port}))` +
      `(CONNECT_DATA=(SID=ORCL)(INSTANCE_NAME=${'x'.repeat(240)})))`,
  });
  await bySid.ping();
  await bySid.close();
});

test('speaks the field versions of older and newer servers', async () => {
  // 6: no column ids or SQL ids; 8: column ids; 16: two more fields in ERROR.
  for (const version of [6, 8, 16]) {
    const srv = await startServer(['--field-version', String(version)]);
    await withConnection(srv, async (conn) => {
      assert.strictEqual(conn.oracleServerVersionString, '19.3.0.0.0', `field version ${version}`);
      const r = await conn.execute('SELECT id, name, pic FROM kinds WHERE id = :1', [4]);
      assert.deepStrictEqual([r.rows[0][0], r.rows[0][1]], [4, 'delta']);
      assert.deepStrictEqual(await r.rows[0][2].getData(), Buffer.from([0xde, 0xad, 0xbe, 0xef]));
      await assert.rejects(conn.execute('SELECT * FROM missing'), { errorNum: 942 });
      const d = await conn.execute('UPDATE kinds SET name = :1 WHERE id = :2', ['d2', 4]);
      assert.strictEqual(d.rowsAffected, 1);
      await conn.rollback();
    });
    srv.proc.stdin.end();
  }
});

test('refuses a wrong password with ORA-01017 and unknown services or SIDs', async () => {
  await assert.rejects(connect(main, 'scott', 'wrong'), { errorNum: 1017 });
  await assert.rejects(connect(main, 'nobody', 'tiger'), { errorNum: 1017 });
  await assert.rejects(connect(main, 'scott', 'tiger', 'NOSUCH'), /NJS-518|12514/);
  await assert.rejects(oracledb.getConnection({
    user: 'scott', password: 'tiger',
    connectString: `(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=${main.host})(PORT=${main.port}))` +
      '(CONNECT_DATA=(SID=NOSUCH)))',
  }), /NJS-519|12505/);
});

test('queries every column kind with NULLs and repeated values', async () => {
  await withConnection(main, async (conn) => {
    const sql = 'SELECT id, amount, name, born, stamp, pic, doc FROM kinds ORDER BY id';
    const r = await conn.execute(sql, [], { fetchArraySize: 2, prefetchRows: 2 });
    assert.deepStrictEqual(r.metaData.map((m) => m.dbTypeName),
      ['NUMBER', 'NUMBER', 'VARCHAR2', 'DATE', 'TIMESTAMP', 'BLOB', 'CLOB']);
    assert.strictEqual(r.rows.length, 4);
    const plain = r.rows.map((row) => row.slice(0, 5));
    assert.deepStrictEqual(plain, [
      [1, 123.45, 'alpha', new Date('2024-01-31T00:00:00Z'), new Date('2024-01-31T13:45:06.123Z')],
      [2, -0.5, 'alpha', new Date('2024-01-31T00:00:00Z'), new Date('2024-01-31T13:45:06.123Z')],
      [3, null, null, null, null],
      [4, 1e30, 'delta', new Date('1999-12-31T00:00:00Z'), new Date('1999-12-31T23:59:59Z')],
    ]);
    const lobs = [];
    for (const row of r.rows) {
      lobs.push([row[5] && await row[5].getData(), row[6] && await row[6].getData()]);
    }
    assert.deepStrictEqual(lobs, [
      [Buffer.from([0, 0xff, 0x10]), 'first'], [null, null],
      [null, 'third'], [Buffer.from([0xde, 0xad, 0xbe, 0xef]), 'fourth'],
    ]);
    assert.strictEqual(r.rows[2][5].length, 0); // an empty BLOB, not a NULL one
    // LOB columns defined as LONG RAW and LONG come inline.
    const inline = await conn.execute('SELECT pic, doc FROM kinds ORDER BY id', [], {
      fetchInfo: { PIC: { type: oracledb.BUFFER }, DOC: { type: oracledb.STRING } },
    });
    assert.deepStrictEqual(inline.rows[0], [Buffer.from([0, 0xff, 0x10]), 'first']);
    assert.deepStrictEqual(inline.rows[1], [null, null]);
  });
});

test('carries values longer than 252 bytes and longer than the SDU', async () => {
  const values = [
    [1, 'a'.repeat(253), 'b'.repeat(300)],
    [2, 'é'.repeat(9000) + 'end', 'ü€'.repeat(40000)],
    [3, 'z'.repeat(20000), 'c'.repeat(70000)],
  ];
  for (const srv of [main, tiny]) {
    await withConnection(srv, async (conn) => {
      await conn.execute('DELETE FROM longs');
      for (const [id, txt, doc] of values) {
        await conn.execute('INSERT INTO longs VALUES (:1, :2, :3)',
          [id, txt, { val: doc, type: oracledb.CLOB }]);
      }
      await conn.commit();
      const r = await conn.execute('SELECT id, txt, doc FROM longs ORDER BY id', [],
        { fetchInfo: { DOC: { type: oracledb.STRING } } });
      assert.deepStrictEqual(r.rows, values);
      const lob = await conn.execute('SELECT doc FROM longs WHERE id = 2');
      assert.strictEqual(await lob.rows[0][0].getData(), values[1][2]);
      // One request of 5 MB: a bind value of many chunks over many packets
      // (read back whole only where responses are not cut every 7 bytes).
      await conn.execute('INSERT INTO kinds (id, pic) VALUES (:1, :2)', [70, quillon]);
      const pic = await conn.execute('SELECT pic FROM kinds WHERE id = 70');
      assert.strictEqual(pic.rows[0][0].length, quillon.length);
      if (srv === main) assert.ok(quillon.equals(await pic.rows[0][0].getData()));
      await conn.rollback();
    });
  }
});

test('reads the agent table: the version text and the 5 MB program byte-identical', async () => {
  await withConnection(main, async (conn) => {
    const v = await conn.execute("SELECT verinfo FROM appinfo WHERE gu = '2'");
    assert.deepStrictEqual(v.rows, [['1.2.0.15']]);
    const b = await conn.execute("SELECT bfile FROM appinfo WHERE gu = '2'");
    const lob = b.rows[0][0];
    assert.strictEqual(lob.length, quillon.length);
    assert.ok(quillon.equals(await lob.getData()));
    // The stream reads it in pieces of the chunk size.
    const pieces = [];
    await new Promise((resolve, reject) => {
      lob.on('data', (d) => pieces.push(d)).on('end', resolve).on('error', reject);
    });
    assert.ok(quillon.equals(Buffer.concat(pieces)));
  });
});

test('runs DML with binds and reports row counts, also when re-executed', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('DELETE FROM people');
    const rows = [[1, 'Ada', new Date('1815-12-10T00:00:00Z')], [2, 'Alan', null],
      [3, 'Grace', new Date('1906-12-09T00:00:00Z')]];
    const many = await conn.executeMany('INSERT INTO people VALUES (:1, :2, :3)', rows,
      { dmlRowCounts: true });
    assert.strictEqual(many.rowsAffected, 3);
    assert.deepStrictEqual(many.dmlRowCounts, [1, 1, 1]);
    // The second and third runs of each statement are re-executions of its cursor.
    for (const limit of [2, 3, 1]) {
      const u = await conn.execute('UPDATE people SET name = name || :s WHERE id >= :l',
        { s: '!', l: limit });
      assert.strictEqual(u.rowsAffected, 4 - limit);
      const q = await conn.execute('SELECT count(*) FROM people WHERE id >= :l', [limit]);
      assert.deepStrictEqual(q.rows, [[4 - limit]]);
    }
    const d = await conn.execute('DELETE FROM people WHERE name = :n', ['Ada!']);
    assert.strictEqual(d.rowsAffected, 1);
    // A value that outgrows its bind's size makes the client send new bind
    // metadata with the parsed cursor; the re-execute after it relies on them
    // (a value above 32767 bytes travels after the others).
    const grow = 'INSERT INTO longs (txt, id) VALUES (:1, :2)';
    for (const [txt, id] of [['a', 91], ['x'.repeat(40000), 92], ['y'.repeat(40000), 93]]) {
      await conn.execute(grow, [txt, id]);
    }
    const grown = await conn.execute('SELECT id, length(txt) FROM longs WHERE id > 90 ORDER BY id');
    assert.deepStrictEqual(grown.rows, [[91, 1], [92, 40000], [93, 40000]]);
    await assert.rejects(conn.execute('INSERT INTO people VALUES (2, :n, NULL)', ['dup']),
      { errorNum: 1 });
    await assert.rejects(conn.execute('SELECT * FROM missing'), { errorNum: 942 });
    await conn.rollback();
  });
});

test('pads CHAR, carries RAW, keeps DISTINCT and refuses a second statement', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('INSERT INTO codes VALUES (:1, :2)', ['cd', Buffer.from([1, 2, 3])]);
    await conn.execute("INSERT INTO codes VALUES ('éf', HEXTORAW('ABC'))");
    const r = await conn.execute('SELECT code, bits, RAWTOHEX(bits) FROM codes ORDER BY code');
    assert.deepStrictEqual(r.metaData.slice(0, 2).map((m) => m.dbTypeName), ['CHAR', 'RAW']);
    assert.deepStrictEqual(r.rows, [['ab  ', Buffer.from([0x0a, 0x0b]), '0A0B'],
      ['cd  ', Buffer.from([1, 2, 3]), '010203'], ['éf ', Buffer.from([0x0a, 0xbc]), '0ABC']]);
    // A text bind is VARCHAR2: it matches the padded value only, as
    // written in full (blank-padded comparison is for CHAR with CHAR).
    for (const [code, rows] of [['cd', []], ['cd  ', [[Buffer.from([1, 2, 3])]]]]) {
      const q = await conn.execute('SELECT bits FROM codes WHERE code = :1', [code]);
      assert.deepStrictEqual(q.rows, rows, code);
    }
    const names = await conn.execute(
      'SELECT DISTINCT name FROM kinds WHERE name IS NOT NULL ORDER BY name');
    assert.deepStrictEqual(names.rows, [['alpha'], ['delta']]);
    await assert.rejects(conn.execute("SELECT HEXTORAW('0G') FROM dual"), { errorNum: 1465 });
    await assert.rejects(conn.execute('DELETE FROM codes; DROP TABLE kinds'), { errorNum: 911 });
    await conn.rollback();
    assert.strictEqual((await conn.execute('SELECT count(*) FROM codes')).rows[0][0], 1);
  });
});

test('keeps byte and character length semantics of text columns', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE semantics (a VARCHAR2(10), b VARCHAR2(10 CHAR), ' +
      'c VARCHAR2(12 BYTE), d CHAR(5), e NVARCHAR2(7), f NCHAR(3))');
    // Oracle's default is BYTE: 'é' takes two bytes, '€' three.
    await conn.execute("INSERT INTO semantics VALUES ('€€€a', '€€€€€€€€€€', 'éééééé', " +
      "'ééa', N'€€€€€€€', N'é€é')");
    await assert.rejects(conn.execute("INSERT INTO semantics (a) VALUES ('€€€€')"),
      { errorNum: 12899 });
    await assert.rejects(conn.execute("INSERT INTO semantics (d) VALUES ('ééé')"),
      { errorNum: 12899 });
    const r = await conn.execute('SELECT a, b, c, d, e, f FROM semantics');
    // The thin driver's byteSize is the described length in characters.
    assert.deepStrictEqual(r.metaData.map((m) => m.byteSize), [10, 10, 12, 5, 7, 3]);
    // NVARCHAR2 and NCHAR are of the national character set.
    assert.deepStrictEqual(r.metaData.map((m) => m.dbTypeName),
      ['VARCHAR2', 'VARCHAR2', 'VARCHAR2', 'CHAR', 'NVARCHAR2', 'NCHAR']);
    assert.deepStrictEqual(r.rows,
      [['€€€a', '€€€€€€€€€€', 'éééééé', 'ééa', '€€€€€€€', 'é€é']]);
    const columns = await conn.execute('SELECT column_name, data_length, char_length, ' +
      "char_used FROM user_tab_columns WHERE table_name = 'SEMANTICS' ORDER BY column_id");
    assert.deepStrictEqual(columns.rows, [['A', 10, 10, 'B'], ['B', 40, 10, 'C'],
      ['C', 12, 12, 'B'], ['D', 5, 5, 'B'], ['E', 14, 7, 'C'], ['F', 6, 3, 'C']]);
    await conn.execute('DROP TABLE semantics');
  });
});

test('takes the cursor and attribute piggybacks a client sends', async () => {
  await withConnection(main, async (conn) => {
    // A query left with rows to fetch is cancelled on the next round trip,
    // one kept out of the statement cache is closed.
    const first = await conn.execute('SELECT id FROM kinds WHERE id < 4 ORDER BY id', [],
      { maxRows: 1, prefetchRows: 1, fetchArraySize: 1 });
    assert.deepStrictEqual(first.rows, [[1]]);
    const once = await conn.execute('SELECT id, name FROM kinds WHERE id = 4', [],
      { keepInStmtCache: false });
    assert.deepStrictEqual(once.rows, [[4, 'delta']]);
    conn.clientId = 'renovo';
    conn.module = 'oraserver test';
    conn.action = 'piggybacks';
    const again = await conn.execute('SELECT id FROM kinds WHERE id < 4 ORDER BY id');
    assert.deepStrictEqual(again.rows, [[1], [2], [3]]);
  });
});

test('shows a commit, and not a rollback, to a second connection', async () => {
  const [a, b] = await Promise.all([connect(main), connect(main)]);
  try {
    const count = async () => (await b.execute('SELECT count(*) FROM people WHERE id = 10')).rows[0][0];
    await a.execute("INSERT INTO people VALUES (10, 'pending', NULL)");
    assert.strictEqual(await count(), 0);
    await a.rollback();
    assert.strictEqual(await count(), 0);
    await a.execute("INSERT INTO people VALUES (10, 'kept', NULL)");
    await a.commit();
    assert.strictEqual(await count(), 1);
    await a.execute('DELETE FROM people WHERE id = 10', [], { autoCommit: true });
    assert.strictEqual(await count(), 0);
  } finally {
    await Promise.all([a.close(), b.close()]);
  }
});

test('breaks a slow statement with ORA-01013 and keeps the session usable', async () => {
  await withConnection(main, async (conn) => {
    const running = conn.execute('BEGIN DBMS_SESSION.SLEEP(30); END;');
    setTimeout(() => conn.break(), 300);
    await assert.rejects(running, { errorNum: 1013 });
    const r = await conn.execute('SELECT name FROM kinds WHERE id = 1');
    assert.deepStrictEqual(r.rows, [['alpha']]);
    // A break that reaches the server after the call has ended: the client
    // still resets and waits for a reply, which the next call receives.
    await conn.break();
    await assert.rejects(conn.execute('SELECT name FROM kinds WHERE id = 2'), { errorNum: 1013 });
    assert.deepStrictEqual((await conn.execute('SELECT name FROM kinds WHERE id = 1')).rows,
      [['alpha']]);
  });
});

test('closes and reconnects', async () => {
  for (let i = 0; i < 3; i++) {
    await withConnection(main, async (conn) => {
      assert.deepStrictEqual((await conn.execute('SELECT id FROM kinds WHERE id = 4')).rows, [[4]]);
    });
  }
});

test('takes its options from standard input when asked and says when it has stopped', async () => {
  // A launcher keeps such a server loaded before it knows the options.
  const exited = (proc) => new Promise((resolve) => {
    if (proc.exitCode !== null) resolve(proc.exitCode);
    else proc.on('exit', resolve);
  });
  const spawnWaiting = () => {
    const proc = spawn(ORASERVER, ['--port', '0', '--watch-stdin', '--options-from-stdin'],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    proc.output = '';
    proc.stdout.on('data', (d) => { proc.output += d; });
    servers.push(proc);
    return proc;
  };
  const unused = spawnWaiting();
  unused.stdin.end(); // no options: it ends quietly
  assert.strictEqual(await exited(unused), 0);
  assert.strictEqual(unused.output, '');

  const proc = spawnWaiting();
  proc.stdin.write(['--user', 'scott:tiger', '--service', 'ORCLPDB1',
    '--script', path.join(dir, 'fixture.script')].join('\t') + '\n');
  const srv = { proc, host: '127.0.0.1' };
  srv.port = Number((await waitForOutput(srv, /listening on \S+:(\d+)\n/))[1]);
  await withConnection(srv, async (conn) => {
    assert.deepStrictEqual((await conn.execute('SELECT id FROM kinds WHERE id = 4')).rows, [[4]]);
  });
  proc.stdin.end();
  await waitForOutput(srv, /\noraserver stopped\n/);
  assert.strictEqual(await exited(proc), 0);
});

test('stores LOBs the client writes as temporary LOBs', async () => {
  await withConnection(main, async (conn) => {
    const big = quillon.subarray(0, 100000);
    await conn.execute('INSERT INTO kinds (id, pic, doc) VALUES (:1, :2, :3)',
      [50, { val: big, type: oracledb.BLOB }, { val: 'ä'.repeat(50000), type: oracledb.CLOB }]);
    const r = await conn.execute('SELECT pic, doc FROM kinds WHERE id = 50');
    assert.ok(big.equals(await r.rows[0][0].getData()));
    assert.strictEqual(await r.rows[0][1].getData(), 'ä'.repeat(50000));
    // Selected again unchanged, as bytes: the server's value for the locator
    // serves these too.
    const again = await conn.execute('SELECT pic FROM kinds WHERE id = 50', [],
      { fetchInfo: { PIC: { type: oracledb.BUFFER } } });
    assert.ok(big.equals(again.rows[0][0]));
    await conn.rollback();
  });
});

test('writes and trims a fetched LOB, and the row keeps the change', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('INSERT INTO kinds (id, pic, doc) VALUES (60, EMPTY_BLOB(), EMPTY_CLOB())');
    const r = await conn.execute('SELECT pic, doc FROM kinds WHERE id = 60 FOR UPDATE');
    const [pic, doc] = r.rows[0];
    const write = (lob, data) => new Promise((resolve, reject) =>
      lob.write(data, (err) => (err ? reject(err) : resolve())));
    await write(pic, Buffer.from('0123456789'));
    await write(doc, 'héllo wörld');
    await pic.trim(4);
    await doc.trim(5);
    await assert.rejects(pic.trim(5), { errorNum: 22926 });
    // The public API takes a LOB's length and chunk size from the row; the
    // client's own LOB operation message asks the server for them.
    const ask = (lob, operation) =>
      lob._impl._sendMessage({ operation, sourceLobImpl: lob._impl, sendAmount: true });
    assert.deepStrictEqual([await ask(pic, 0x0001), await ask(doc, 0x0001)], [4, 5]);
    assert.strictEqual(await ask(doc, 0x4000), doc.chunkSize);
    const again = await conn.execute('SELECT pic, doc FROM kinds WHERE id = 60', [],
      { fetchInfo: { PIC: { type: oracledb.BUFFER }, DOC: { type: oracledb.STRING } } });
    assert.deepStrictEqual(again.rows, [[Buffer.from('0123'), 'héllo']]);
    // Writing past the end fills the gap: zero bytes in a BLOB, blanks in a CLOB.
    await pic._impl.write(7, Buffer.from('xy'));
    await doc._impl.write(8, 'z');
    const gaps = await conn.execute('SELECT pic, doc FROM kinds WHERE id = 60', [],
      { fetchInfo: { PIC: { type: oracledb.BUFFER }, DOC: { type: oracledb.STRING } } });
    assert.deepStrictEqual(gaps.rows, [[Buffer.from('0123\0\0xy'), 'héllo  z']]);
    await conn.rollback();
  });
});

test('answers the session set-up block from the script', async () => {
  await withConnection(main, async (conn) => {
    // The block the session set-up sends, with its eight OUT binds.
    const block = 'declare  cursor NlsParamsCursor is    SELECT * FROM nls_session_parameters;' +
      'begin  SELECT Nvl(Lengthb(Chr(16777216)), Nvl(Lengthb(Chr(65536)), Nvl(Lengthb(Chr(256)), 1))),' +
      ' Nvl(Lengthb(Chr(1)), 1)    INTO :MaxCharLength, :MinCharLength FROM dual;' +
      '  for NlsRecord in NlsParamsCursor loop' +
      "    if NlsRecord.parameter = 'NLS_DATE_LANGUAGE' then      :NlsDateLanguage := NlsRecord.value;" +
      "    elsif NlsRecord.parameter = 'NLS_DATE_FORMAT' then      :NlsDateFormat := NlsRecord.value;" +
      "    elsif NlsRecord.parameter = 'NLS_NUMERIC_CHARACTERS' then" +
      '      :NlsNumericCharacters := NlsRecord.value;' +
      "    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_FORMAT' then      :NlsTimeStampFormat := NlsRecord.value;" +
      "    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_TZ_FORMAT' then" +
      '      :NlsTimeStampTZFormat := NlsRecord.value;    end if;  end loop;' +
      "  SELECT NLS_CHARSET_ID(CLIENT_CHARSET) INTO :CharsetId FROM V$SESSION_CONNECT_INFO WHERE SID =" +
      " SYS_CONTEXT('USERENV', 'SID') AND ROWNUM <= 1;end;";
    const num = { dir: oracledb.BIND_OUT, type: oracledb.NUMBER };
    const str = { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 40 };
    const r = await conn.execute(block, {
      MaxCharLength: num, MinCharLength: num, NlsDateLanguage: str, NlsDateFormat: str,
      NlsNumericCharacters: str, NlsTimeStampFormat: str, NlsTimeStampTZFormat: str, CharsetId: num,
    });
    assert.deepStrictEqual(r.outBinds, {
      MaxCharLength: 4, MinCharLength: 1, NlsDateLanguage: 'AMERICAN', NlsDateFormat: 'DD-MON-RR',
      NlsNumericCharacters: '.,', NlsTimeStampFormat: 'DD-MON-RR HH.MI.SSXFF AM',
      NlsTimeStampTZFormat: 'DD-MON-RR HH.MI.SSXFF AM TZR', CharsetId: 873,
    });
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    await conn.execute('ALTER SESSION SET OPTIMIZER_MODE = FIRST_ROWS_100');
    await conn.execute('BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;', ['renovo']);
  });
});

test('keeps the schema, optimizer mode, client identifier and quoted NLS values a session sets', async () => {
  await withConnection(main, async (conn) => {
    const ctx = async (name) =>
      (await conn.execute(`SELECT SYS_CONTEXT('USERENV', '${name}') FROM dual`)).rows[0][0];
    // The current schema: another user's, quoted or not; unknown and trailing text refused.
    assert.strictEqual(await ctx('CURRENT_SCHEMA'), 'SCOTT');
    await conn.execute('ALTER SESSION SET CURRENT_SCHEMA = legacy');
    assert.strictEqual(await ctx('CURRENT_SCHEMA'), 'LEGACY');
    assert.strictEqual(await ctx('SESSION_USER'), 'SCOTT');
    await conn.execute('ALTER SESSION SET CURRENT_SCHEMA = "SCOTT"');
    assert.strictEqual(await ctx('CURRENT_SCHEMA'), 'SCOTT');
    await assert.rejects(conn.execute('ALTER SESSION SET CURRENT_SCHEMA = "X; DROP TABLE T"'),
      /ORA-01435: user does not exist/);
    await assert.rejects(conn.execute('ALTER SESSION SET CURRENT_SCHEMA = scott x'),
      /ORA-00922/);
    // The optimizer modes Oracle knows, and no other.
    for (const mode of ['FIRST_ROWS_1000', 'FIRST_ROWS_1', 'FIRST_ROWS', 'ALL_ROWS', 'CHOOSE', 'RULE'])
      await conn.execute(`ALTER SESSION SET OPTIMIZER_MODE = ${mode}`);
    await assert.rejects(conn.execute('ALTER SESSION SET OPTIMIZER_MODE = FASTEST'), /ORA-00096/);
    // The client identifier, set and cleared by DBMS_SESSION.
    assert.strictEqual(await ctx('CLIENT_IDENTIFIER'), null);
    await conn.execute('BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;', ['renovo agent']);
    assert.strictEqual(await ctx('CLIENT_IDENTIFIER'), 'renovo agent');
    await conn.execute('BEGIN DBMS_SESSION.CLEAR_IDENTIFIER; END;');
    assert.strictEqual(await ctx('CLIENT_IDENTIFIER'), null);
    // A value with doubled quotes is the value with single ones.
    await conn.execute(`ALTER SESSION SET NLS_DATE_FORMAT='YYYY"''"MM'`);
    assert.deepStrictEqual((await conn.execute(
      "SELECT value FROM nls_session_parameters WHERE parameter = 'NLS_DATE_FORMAT'")).rows,
      [["YYYY\"'\"MM"]]);
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-RR'");
  });
  // A new session starts with its user's schema and no identifier.
  await withConnection(main, async (conn) => {
    assert.deepStrictEqual((await conn.execute("SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA'), " +
      "SYS_CONTEXT('USERENV', 'CLIENT_IDENTIFIER') FROM dual")).rows, [['SCOTT', null]]);
  });
});

test('survives injected faults: split responses, extra messages, markers, closes', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute('SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id');
    assert.deepStrictEqual(r.rows, [[1, 'alpha'], [2, 'alpha']]);
    assert.strictEqual(r.warning?.errorNum, 28002);
    await assert.rejects(conn.execute('SELECT id FROM kinds ORDER BY id'), { errorNum: 1013 });
    // The broken call's error names its cursor, which the client then closes
    // with its next request instead of leaving it open on the server.
    const closing = [...conn._impl.statementCache._cursorsToClose];
    assert.strictEqual(closing.length, 1);
    assert.ok(closing[0] > 0);
    await assert.rejects(conn.execute('SELECT sysdate FROM dual'), { errorNum: 1555 });
    assert.deepStrictEqual((await conn.execute('SELECT id FROM kinds WHERE id = 3')).rows, [[3]]);
  });
  const doomed = await connect(main);
  await assert.rejects(doomed.execute('SELECT name FROM kinds WHERE id = 4'), /NJS-5\d\d|ORA-03113|closed/);
  await doomed.close().catch(() => {});
  await withConnection(main, async (conn) => conn.ping());
});

test('sends the time pseudo-columns as DATE and TIMESTAMP WITH TIME ZONE of now', async () => {
  await withConnection(main, async (conn) => {
    const since = Date.now() - 1000; // a DATE drops the milliseconds
    const r = await conn.execute(
      'SELECT SYSDATE, SYSTIMESTAMP, CURRENT_DATE, current_timestamp AS now FROM DUAL');
    assert.deepStrictEqual(r.metaData.map((m) => [m.name, m.dbTypeName]), [
      ['SYSDATE', 'DATE'], ['SYSTIMESTAMP', 'TIMESTAMP WITH TIME ZONE'],
      ['CURRENT_DATE', 'DATE'], ['NOW', 'TIMESTAMP WITH TIME ZONE']]);
    const until = Date.now() + 1000;
    for (const v of r.rows[0]) {
      assert.ok(v instanceof Date && v >= since && v <= until, String(v));
    }
    // In DML and beside a table's columns, whose LOBs still write back.
    await conn.execute("INSERT INTO people VALUES (20, 'now', SYSDATE)");
    const q = await conn.execute('SELECT born, SYSDATE FROM people WHERE id = 20 AND born <= SYSDATE');
    assert.deepStrictEqual(q.metaData.map((m) => m.dbTypeName), ['DATE', 'DATE']);
    assert.ok(q.rows[0][0] >= since && q.rows[0][0] <= until);
    const lob = await conn.execute('SELECT doc, SYSDATE FROM kinds WHERE id = 4');
    await lob.rows[0][0]._impl.write(1, 'F');
    assert.deepStrictEqual((await conn.execute('SELECT doc FROM kinds WHERE id = 4', [],
      { fetchInfo: { DOC: { type: oracledb.STRING } } })).rows, [['Fourth']]);
    await conn.rollback();
  });
});

test('works with a tiny SDU, responses cut every 7 bytes and a RESEND', async () => {
  await withConnection(tiny, async (conn) => {
    const r = await conn.execute('SELECT id, name, born, doc FROM kinds ORDER BY id', [],
      { fetchInfo: { DOC: { type: oracledb.STRING } } });
    assert.deepStrictEqual(r.rows.map((row) => [row[0], row[1], row[3]]),
      [[1, 'alpha', 'first'], [2, 'alpha', null], [3, null, 'third'], [4, 'delta', 'fourth']]);
  });
});

test('refuses every connect when told to', async () => {
  const refusing = await startServer(['--refuse', '12516']);
  await assert.rejects(connect(refusing), /12516/);
});

const outNumber = { dir: oracledb.BIND_OUT, type: oracledb.NUMBER };
const outString = { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 40 };

test('returns RETURNING ... INTO values of one row, many rows and executeMany', async () => {
  await withConnection(main, async (conn) => {
    const one = await conn.execute(
      'INSERT INTO people (id, name) VALUES (:1, :2) RETURNING id, name INTO :3, :4',
      [100, 'Ann', outNumber, outString]);
    assert.deepStrictEqual(one.outBinds, [[100], ['Ann']]);
    await conn.execute("INSERT INTO people (id, name) VALUES (101, 'Bob')");
    const upd = await conn.execute(
      'UPDATE people SET name = name || :s WHERE id >= 100 RETURNING id, name INTO :ids, :names',
      { s: '!', ids: outNumber, names: outString });
    assert.deepStrictEqual(upd.outBinds, { ids: [100, 101], names: ['Ann!', 'Bob!'] });
    const none = await conn.execute('DELETE FROM people WHERE id = 999 RETURNING id INTO :i',
      { i: outNumber });
    assert.deepStrictEqual(none.outBinds, { i: [] });
    const many = await conn.executeMany(
      'INSERT INTO people (id, name) VALUES (:1, :2) RETURNING id, name INTO :3, :4',
      [[201, 'a'], [202, 'b']], { bindDefs: [{ type: oracledb.NUMBER },
        { type: oracledb.STRING, maxSize: 10 }, outNumber, outString] });
    assert.deepStrictEqual(many.outBinds, [[[201], ['a']], [[202], ['b']]]);
    // Many columns of every kind, the CLOB as a locator that writes back.
    const kinds = await conn.execute('INSERT INTO kinds (id, amount, name, born, stamp, pic, doc) ' +
      "VALUES (90, 1.5, 'n', DATE '2024-05-06', TIMESTAMP '2024-05-06 07:08:09.5', HEXTORAW('0A0B'), " +
      "EMPTY_CLOB()) RETURNING id, amount, name, born, stamp, pic, doc INTO :1, :2, :3, :4, :5, :6, :7",
    [outNumber, outNumber, outString, { dir: oracledb.BIND_OUT, type: oracledb.DATE },
      { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_TIMESTAMP },
      { dir: oracledb.BIND_OUT, type: oracledb.BUFFER, maxSize: 10 },
      { dir: oracledb.BIND_OUT, type: oracledb.CLOB }]);
    const [id, amount, name, born, stamp, pic, doc] = kinds.outBinds.map((v) => v[0]);
    assert.deepStrictEqual([id, amount, name, born, stamp, pic],
      [90, 1.5, 'n', new Date('2024-05-06T00:00:00Z'), new Date('2024-05-06T07:08:09.500Z'),
        Buffer.from([10, 11])]);
    await doc._impl.write(1, 'written');
    assert.deepStrictEqual((await conn.execute('SELECT doc FROM kinds WHERE id = 90', [],
      { fetchInfo: { DOC: { type: oracledb.STRING } } })).rows, [['written']]);
    const del = await conn.execute('DELETE FROM people WHERE id >= 100 RETURNING id INTO :i',
      { i: outNumber });
    assert.deepStrictEqual(del.outBinds.i.sort(), [100, 101, 201, 202]);
    await conn.rollback();
  });
});

test('writes a BLOB through the locator of INSERT ... EMPTY_BLOB() RETURNING', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute('INSERT INTO docs VALUES (:i, EMPTY_BLOB()) RETURNING body INTO :lob',
      { i: 1, lob: { dir: oracledb.BIND_OUT, type: oracledb.BLOB } });
    const lob = r.outBinds.lob[0];
    assert.strictEqual(lob.length, 0);
    await new Promise((resolve, reject) =>
      lob.write(quillon.subarray(0, 10000), (e) => (e ? reject(e) : resolve())));
    const back = await conn.execute('SELECT body FROM docs WHERE id = 1', [],
      { fetchInfo: { BODY: { type: oracledb.BUFFER } } });
    assert.ok(quillon.subarray(0, 10000).equals(back.rows[0][0]));
    await conn.rollback();
  });
});

test('opens a REF CURSOR output bind and fetches from it', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute(
      'BEGIN OPEN :rc FOR SELECT id, name FROM kinds WHERE id < :m ORDER BY id; END;',
      { rc: { dir: oracledb.BIND_OUT, type: oracledb.CURSOR }, m: 3 });
    const rs = r.outBinds.rc;
    assert.deepStrictEqual(rs.metaData.map((m) => m.name), ['ID', 'NAME']);
    assert.deepStrictEqual(await rs.getRows(), [[1, 'alpha'], [2, 'alpha']]);
    await rs.close();
    // A procedure with a SYS_REFCURSOR OUT argument, two cursors of one
    // block, and a cursor passed back in and out again.
    await conn.execute(`CREATE OR REPLACE PROCEDURE kinds_upto (lim IN NUMBER,
        c OUT SYS_REFCURSOR) AS BEGIN OPEN c FOR SELECT id FROM kinds WHERE id <= lim ORDER BY id; END;`);
    const args = await conn.execute("SELECT argument_name, data_type, in_out FROM user_arguments " +
      "WHERE object_name = 'KINDS_UPTO' ORDER BY position");
    assert.deepStrictEqual(args.rows, [['LIM', 'NUMBER', 'IN'], ['C', 'REF CURSOR', 'OUT']]);
    const out = { dir: oracledb.BIND_OUT, type: oracledb.CURSOR };
    const call = await conn.execute('BEGIN kinds_upto(:n, :c); END;', { n: 2, c: out });
    assert.deepStrictEqual(await call.outBinds.c.getRows(), [[1], [2]]);
    await call.outBinds.c.close();
    const two = await conn.execute('BEGIN OPEN :a FOR SELECT name FROM kinds WHERE id = 4; ' +
      'OPEN :b FOR SELECT id FROM kinds WHERE id > 2 ORDER BY id; END;', { a: out, b: out });
    const back = await conn.execute('BEGIN :o := :i; END;',
      { i: { dir: oracledb.BIND_IN, type: oracledb.CURSOR, val: two.outBinds.a }, o: out });
    assert.deepStrictEqual(await back.outBinds.o.getRows(), [['delta']]);
    assert.deepStrictEqual(await two.outBinds.b.getRows(), [[3], [4]]);
    for (const rs of [two.outBinds.b, back.outBinds.o])
      await rs.close();
    // Cursor columns come as nested rows; a subquery may name the outer row.
    const nested = await conn.execute('SELECT id, CURSOR(SELECT k2.id FROM kinds k2 ' +
      'WHERE k2.id > k.id + 1 ORDER BY k2.id) AS c FROM kinds k WHERE id <= 2 ORDER BY id');
    assert.deepStrictEqual(nested.rows, [[1, [[3], [4]]], [2, [[4]]]]);
    // Implicit results of a block.
    const implicit = await conn.execute('DECLARE c SYS_REFCURSOR; BEGIN ' +
      'OPEN c FOR SELECT id FROM kinds WHERE id < 3 ORDER BY id; DBMS_SQL.RETURN_RESULT(c); ' +
      "OPEN c FOR SELECT 'x' AS x FROM dual; DBMS_SQL.RETURN_RESULT(c); END;");
    assert.deepStrictEqual(implicit.implicitResults, [[[1], [2]], [['x']]]);
  });
});

test('takes PL/SQL index-by table binds in and gives them back with their counts', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute(
      'BEGIN :n := :t.COUNT; FOR i IN 1 .. :t.COUNT LOOP :t(i) := :t(i) * 2; END LOOP; ' +
        ':names(:names.COUNT + 1) := \'end\'; END;',
      {
        n: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
        t: { dir: oracledb.BIND_INOUT, type: oracledb.NUMBER, val: [1, 2.5, 4], maxArraySize: 5 },
        names: { dir: oracledb.BIND_INOUT, type: oracledb.STRING, val: ['a', null],
          maxArraySize: 3, maxSize: 10 },
      });
    assert.strictEqual(r.outBinds.n, 3);
    assert.deepStrictEqual(r.outBinds.t, [2, 5, 8]);
    assert.deepStrictEqual(r.outBinds.names, ['a', null, 'end']);
    // More elements than the client takes back.
    await assert.rejects(conn.execute('BEGIN FOR i IN 1 .. 3 LOOP :t(i) := i; END LOOP; END;',
      { t: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER, maxArraySize: 2 } }),
    { errorNum: 6513 });
  });
});

test('reports the failing rows of executeMany in batchErrors and runs the others', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.executeMany('INSERT INTO people (id, name) VALUES (:1, :2)',
      [[301, 'a'], [301, 'b'], [302, 'c'], [303, 'd'.repeat(41)]],
      { batchErrors: true, dmlRowCounts: true });
    assert.strictEqual(r.rowsAffected, 2);
    assert.deepStrictEqual(r.dmlRowCounts, [1, 0, 1, 0]);
    assert.deepStrictEqual(r.batchErrors.map((e) => [e.offset, e.message.slice(0, 9)]),
      [[1, 'ORA-00001'], [3, 'ORA-12899']]);
    // Without batchErrors the first bad row ends the call.
    await assert.rejects(conn.executeMany('INSERT INTO people (id, name) VALUES (:1, :2)',
      [[304, 'e'], [301, 'f']]), { errorNum: 1 });
    await conn.rollback();
  });
});

test('answers every kind of call it cannot serve with an ORA error and stays usable', async () => {
  await withConnection(main, async (conn) => {
    const calls = [
      // An IN bind of a type the server does not read (JSON).
      () => conn.execute('SELECT :1 FROM dual', [{ val: { a: 1 }, type: oracledb.DB_TYPE_JSON }]),
      // PL/SQL outside the subset the server runs (a local subprogram).
      () => conn.execute('DECLARE PROCEDURE p IS BEGIN NULL; END; BEGIN p; END;'),
      // A REF CURSOR bound into SQL.
      () => conn.execute('SELECT :1 FROM dual', [{ dir: oracledb.BIND_OUT, type: oracledb.CURSOR }]),
      // An OUT bind of such a type.
      () => conn.execute('BEGIN :x := NULL; END;', { x: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_JSON } }),
      // Function codes the server does not serve (two-phase commit).
      () => conn.tpcBegin({ formatId: 1, globalTransactionId: 'g', branchQualifier: 'b' }),
      () => conn.tpcCommit({ formatId: 1, globalTransactionId: 'g', branchQualifier: 'b' }),
      // RETURNING with more expressions than targets.
      () => conn.execute('INSERT INTO people (id) VALUES (7) RETURNING id, name INTO :1', [outNumber]),
    ];
    for (const call of calls) {
      await assert.rejects(call(), (e) => /^(ORA|NJS)-/.test(e.message), String(call));
      assert.deepStrictEqual((await conn.execute('SELECT 1 FROM dual')).rows, [[1]]);
    }
    await conn.rollback();
  });
});

test('breaks a long-running SQLite statement at once with ORA-01013', async () => {
  await withConnection(main, async (conn) => {
    const started = Date.now();
    const running = conn.execute('WITH r (n) AS (SELECT 1 FROM dual UNION ALL ' +
      'SELECT n + 1 FROM r WHERE n < 1000000000) SELECT count(*) FROM r');
    setTimeout(() => conn.break(), 300);
    await assert.rejects(running, { errorNum: 1013 });
    assert.ok(Date.now() - started < 5000, `answered after ${Date.now() - started} ms`);
    assert.deepStrictEqual((await conn.execute('SELECT name FROM kinds WHERE id = 1')).rows,
      [['alpha']]);
  });
});

test('lets sessions change different rows and makes a real row conflict wait', async () => {
  const [a, b, c] = await Promise.all([connect(main), connect(main), connect(main)]);
  const ids = async (conn) =>
    (await conn.execute('SELECT id, name FROM people WHERE id >= 500 ORDER BY id')).rows;
  try {
    await a.execute("INSERT INTO people (id, name) VALUES (500, 'a')");
    await b.execute("INSERT INTO people (id, name) VALUES (501, 'b')");
    // Each sees its own uncommitted row and not the other's.
    assert.deepStrictEqual(await ids(a), [[500, 'a']]);
    assert.deepStrictEqual(await ids(b), [[501, 'b']]);
    assert.deepStrictEqual(await ids(c), []);
    await b.commit();
    assert.deepStrictEqual(await ids(a), [[500, 'a'], [501, 'b']]);
    assert.deepStrictEqual(await ids(c), [[501, 'b']]);
    // b waits for a's row until a commits.
    let done = false;
    const waiting = b.execute("UPDATE people SET name = 'bb' WHERE id = 500")
      .then((r) => { done = true; return r; });
    await new Promise((r) => setTimeout(r, 300));
    assert.strictEqual(done, false);
    await a.commit();
    assert.strictEqual((await waiting).rowsAffected, 1);
    await b.commit();
    assert.deepStrictEqual(await ids(c), [[500, 'bb'], [501, 'b']]);
    // Two sessions waiting for each other: one gets ORA-00060.
    await a.execute("UPDATE people SET name = 'x' WHERE id = 500");
    await b.execute("UPDATE people SET name = 'y' WHERE id = 501");
    const first = a.execute("UPDATE people SET name = 'x' WHERE id = 501");
    await new Promise((r) => setTimeout(r, 200));
    await assert.rejects(b.execute("UPDATE people SET name = 'y' WHERE id = 500"), { errorNum: 60 });
    await b.rollback();
    assert.strictEqual((await first).rowsAffected, 1);
    await a.rollback();
    // SELECT ... FOR UPDATE locks: NOWAIT refuses at once, a plain one waits
    // and reads the committed row; the other's update waits for the lock.
    await a.execute("UPDATE people SET name = 'locked' WHERE id = 500");
    await assert.rejects(b.execute('SELECT name FROM people WHERE id = 500 FOR UPDATE NOWAIT'),
      { errorNum: 54 });
    const select = b.execute('SELECT name FROM people WHERE id = 500 FOR UPDATE');
    await new Promise((r) => setTimeout(r, 200));
    await a.commit();
    assert.deepStrictEqual((await select).rows, [['locked']]);
    let updated = false;
    const blocked = a.execute("UPDATE people SET name = 'after' WHERE id = 500")
      .then((r) => { updated = true; return r; });
    await new Promise((r) => setTimeout(r, 200));
    assert.strictEqual(updated, false);
    await b.rollback();
    assert.strictEqual((await blocked).rowsAffected, 1);
    await a.commit();
    // A rollback of one session keeps the other's changes.
    await a.execute("UPDATE people SET name = 'keep' WHERE id = 500");
    await b.execute("UPDATE people SET name = 'drop' WHERE id = 501");
    await b.rollback();
    await a.commit();
    assert.deepStrictEqual(await ids(c), [[500, 'keep'], [501, 'b']]);
  } finally {
    await c.execute('DELETE FROM people WHERE id >= 500', [], { autoCommit: true });
    await Promise.all([a.close(), b.close(), c.close()]);
  }
});

// Each case: SQL and the rows a real Oracle server returns, or its error.
test('gives Oracle answers for NULL, numbers, dates, errors and names', async () => {
  const d = (s) => new Date(s);
  const cases = [
    // The empty string is NULL.
    ["SELECT CASE WHEN '' IS NULL THEN 'null' ELSE 'text' END FROM dual", [['null']]],
    ["SELECT 'a' || NULL || 'b', NULL || NULL, LENGTH('') FROM dual", [['ab', null, null]]],
    ["SELECT 'x' || 1 || 'y', 2 || '' FROM dual", [['x1y', '2']]],
    // Decimal arithmetic.
    ['SELECT 7 / 2, 6 / 3, -7 / 2, 1 + 2 * 3, (1 + 2) * 3, 10 - 2 - 3 FROM dual',
      [[3.5, 2, -3.5, 7, 9, 5]]],
    ['SELECT 1 / 0 FROM dual', 1476],
    ["SELECT 'abc' + 1 FROM dual", 1722],
    ['SELECT 1e126 FROM dual', 1426],
    // Date arithmetic: days.
    ["SELECT DATE '2024-03-01' - DATE '2024-02-01', DATE '2024-01-01' + 0.5 FROM dual",
      [[29, d('2024-01-01T12:00:00Z')]]],
    ["SELECT DATE '2024-01-31' + 1 - 1 / 24 FROM dual", [[d('2024-01-31T23:00:00Z')]]],
    ["SELECT DATE '2024-02-30' FROM dual", 1839],
    ["SELECT DATE '2024-13-01' FROM dual", 1843],
    ["SELECT DATE 'abc' FROM dual", 1861],
    // Text stored into a DATE is read by NLS_DATE_FORMAT (DD-MON-RR): its
    // day is no number.
    ["INSERT INTO people (id, born) VALUES (9, 'garbage')", 1858],
    ["INSERT INTO people (id, born) VALUES (9, '31-JAN-24')", null],
    ["SELECT MAX(born), NVL(born, born) FROM kinds WHERE id = 1 GROUP BY born",
      [[d('2024-01-31T00:00:00Z'), d('2024-01-31T00:00:00Z')]]],
    // Statements that are no statement.
    [' ; ', 900], ['-- nothing', 900], ['/* nothing */', 900], ['SELECT', 936],
    // Binds in comments and literals are none; a quoted bind name is one.
    ["SELECT ':x' /* :y */ FROM dual -- :z", [[':x']]],
    // NULLs sort last ascending, first descending.
    ['SELECT amount FROM kinds ORDER BY amount', [[-0.5], [123.45], [1e30], [null]]],
    ['SELECT amount FROM kinds ORDER BY amount DESC', [[null], [1e30], [123.45], [-0.5]]],
    ['SELECT amount FROM kinds ORDER BY amount NULLS FIRST', [[null], [-0.5], [123.45], [1e30]]],
    // Letters beyond a to z; LIKE tells case apart.
    ["SELECT UPPER('äöü é'), LOWER('ÄÖÜ É') FROM dual", [['ÄÖÜ É', 'äöü é']]],
    ["SELECT count(*) FROM kinds WHERE name LIKE 'A%'", [[0]]],
    ["SELECT count(*) FROM kinds WHERE name LIKE 'a%'", [[2]]],
    // Keys.
    ['INSERT INTO children VALUES (1, 99)', 2291],
    ["INSERT INTO parents (id) VALUES (2)", 1400],
    ['INSERT INTO people VALUES (1, NULL, NULL)', null],
    ['INSERT INTO people VALUES (1, NULL, NULL)', 1],
    // NUMBER(p,s) rounds to its scale and refuses what exceeds its precision;
    // text is checked against its length; CHAR(n) is n characters long.
    ["INSERT INTO scaled VALUES (1.235, 7.5, 'ab', 'x')", null],
    ["UPDATE scaled SET n52 = -2.345", null],
    ['SELECT n52, n3, s, c, LENGTH(c) FROM scaled', [[-2.35, 8, 'ab', 'x  ', 3]]],
    ['INSERT INTO scaled (n3) VALUES (999.5)', 1438],
    ['INSERT INTO scaled (n52) VALUES (1000)', 1438],
    ["INSERT INTO scaled (s) VALUES ('abcd')", 12899],
    ["INSERT INTO scaled (n3) VALUES ('abc')", 1722],
    ["INSERT INTO scaled (n3) VALUES ('12')", null],
    // Integers at the edge of the precision, stored and changed as they are.
    ['INSERT INTO scaled (n3) VALUES (999)', null],
    ['INSERT INTO scaled (n3) VALUES (-1000)', 1438],
    ['INSERT INTO scaled (n52) VALUES (-999)', null],
    ['UPDATE scaled SET n3 = n3 + 1 WHERE n3 = 999', 1438],
    ['UPDATE scaled SET n52 = n52 * 10 WHERE n52 = -999', 1438],
    ['SELECT n3, n52, n3 - 1, n52 * 2 FROM scaled WHERE n3 = 999 OR n52 = -999 ORDER BY n3',
      [[999, null, 998, null], [null, -999, null, -1998]]],
  ];
  await withConnection(main, async (conn) => {
    // DDL first: it commits.
    // Quoted names keep their case; unquoted ones are upper case.
    await conn.execute('CREATE TABLE "Quoted" ("MixedCase" NUMBER, "MIXEDCASE" NUMBER, ' +
      '"c" NUMBER, "C" NUMBER NOT NULL)');
    await conn.execute('INSERT INTO "Quoted" VALUES (1, 2, 3, 4)');
    const quoted = await conn.execute('SELECT "MixedCase", mixedcase, "c", c FROM "Quoted"');
    assert.deepStrictEqual(quoted.metaData.map((m) => m.name), ['MixedCase', 'MIXEDCASE', 'c', 'C']);
    assert.deepStrictEqual(quoted.rows, [[1, 2, 3, 4]]);
    assert.deepStrictEqual((await conn.execute('SELECT * FROM "Quoted"')).metaData.map((m) => m.name),
      ['MixedCase', 'MIXEDCASE', 'c', 'C']);
    await assert.rejects(conn.execute('SELECT * FROM quoted'), { errorNum: 942 });
    await assert.rejects(conn.execute('INSERT INTO "Quoted" ("c") VALUES (5)'),
      (e) => e.message.startsWith('ORA-01400: cannot insert NULL into ("SCOTT"."Quoted"."C")'));
    await conn.execute('DROP TABLE "Quoted"');
    // Storage clauses are accepted.
    await conn.execute('CREATE TABLE stored (a NUMBER) TABLESPACE users PCTFREE 10 ' +
      'NOCOMPRESS LOGGING STORAGE (INITIAL 64K NEXT 1M)');
    await conn.execute('CREATE INDEX stored_a ON stored (a) TABLESPACE users NOLOGGING');
    await conn.execute('DROP TABLE stored PURGE');
    for (const [sql, expected] of cases) {
      if (expected === null)
        await conn.execute(sql);
      else
        await expectCase(conn, sql, [], expected);
    }
    assert.deepStrictEqual((await conn.execute('SELECT :"my bind" FROM dual', [5])).rows, [[5]]);
    // Oracle's texts for errors that name a column.
    const texts = [
      ["INSERT INTO parents (id) VALUES (2)",
        'ORA-01400: cannot insert NULL into ("SCOTT"."PARENTS"."NAME")'],
      ["INSERT INTO scaled (s) VALUES ('abcd')",
        'ORA-12899: value too large for column "SCOTT"."SCALED"."S" (actual: 4, maximum: 3)'],
      ['SELECT nosuch FROM parents', 'ORA-00904: "NOSUCH": invalid identifier'],
      ['DELETE FROM parents WHERE id = 1', /^ORA-02292: integrity constraint \(SCOTT\.\S+\) violated - child record found/],
      ["INSERT INTO parents VALUES (1, 'x')", /^ORA-00001: unique constraint \(SCOTT\.\S+\) violated/],
    ];
    await conn.execute('INSERT INTO children VALUES (1, 1)');
    for (const [sql, text] of texts) {
      await assert.rejects(conn.execute(sql), (e) =>
        (typeof text === 'string' ? e.message.split('\n')[0] === text : text.test(e.message)), sql);
    }
    // GRANT and REVOKE change nothing here (every user sees every object);
    // what Oracle checks is checked.
    await conn.execute('GRANT SELECT, INSERT ON scott.kinds TO scott, PUBLIC WITH GRANT OPTION');
    await conn.execute('REVOKE CONNECT FROM scott');
    const grants = [
      ['GRANT SELECT ON missing TO scott', 'ORA-00942: table or view does not exist'],
      ['GRANT SELECT ON kinds TO nobody', "ORA-01917: user or role 'NOBODY' does not exist"],
      ['REVOKE SELECT ON kinds', 'ORA-00905: missing keyword'],
    ];
    for (const [sql, text] of grants) {
      await assert.rejects(conn.execute(sql), (e) => e.message.split('\n')[0] === text, sql);
    }
    // '' inserted into any column type is NULL.
    await conn.execute("INSERT INTO kinds (id, amount, name, born) VALUES (80, '', '', '')");
    assert.deepStrictEqual((await conn.execute(
      'SELECT count(*) FROM kinds WHERE id = 80 AND amount IS NULL AND name IS NULL AND born IS NULL')).rows, [[1]]);
    // NOT NULL columns and primary keys are described as not nullable.
    const meta = (await conn.execute('SELECT id, name FROM parents')).metaData;
    assert.deepStrictEqual(meta.map((m) => m.nullable), [false, false]);
    assert.deepStrictEqual((await conn.execute('SELECT name FROM people')).metaData[0].nullable, true);
    // DATE arithmetic keeps its type.
    const dates = await conn.execute("SELECT born + 1, born - 1 FROM kinds WHERE id = 1");
    assert.deepStrictEqual(dates.metaData.map((m) => m.dbTypeName), ['DATE', 'DATE']);
    // NUMBER keeps 38 significant digits, in literals, binds and columns.
    const asText = { fetchInfo: { N: { type: oracledb.STRING } } };
    const digits = ['12345678901234567890', '-98765432109876543210987654321098765432',
      '0.12345678901234567890123'];
    for (const v of digits) {
      assert.deepStrictEqual((await conn.execute(`SELECT ${v} AS n FROM dual`, [], asText)).rows,
        [[v.replace(/^(-?)0\./, '$1.')]], v);
      await conn.execute(`UPDATE kinds SET amount = ${v} WHERE id = 4`);
      assert.deepStrictEqual((await conn.execute(
        `SELECT amount AS n FROM kinds WHERE id = 4 AND amount = ${v}`, [], asText)).rows,
      [[v.replace(/^(-?)0\./, '$1.')]], v);
    }
    await conn.execute('UPDATE kinds SET amount = :v WHERE id = 4', [12345678901234567891n]);
    assert.deepStrictEqual((await conn.execute('SELECT amount AS n FROM kinds WHERE amount = :v',
      [12345678901234567891n], asText)).rows, [['12345678901234567891']]);
    await conn.rollback();
  });
});

// Each case: SQL and the rows a real Oracle server returns, or its error.
test("runs Oracle's functions, pseudo-columns, row limits and sequences", async () => {
  const d = (s) => new Date(s);
  const cases = [
    ['SELECT * FROM dual', [['X']]],
    ['SELECT dummy, USER FROM dual', [['X', 'SCOTT']]],
    ['SELECT SESSIONTIMEZONE, DBTIMEZONE FROM dual', [['+00:00', '+00:00']]],
    ["SELECT SYS_CONTEXT('USERENV', 'SESSION_USER'), SYS_CONTEXT('userenv', 'current_schema') FROM dual",
      [['SCOTT', 'SCOTT']]],
    ["SELECT SYS_CONTEXT('USERENV', 'NO_SUCH') FROM dual", 2003],
    // Conversions by format models.
    ["SELECT TO_CHAR(DATE '2024-01-31', 'YYYY-MM-DD HH24:MI:SS'), TO_CHAR(DATE '2024-01-31') FROM dual",
      [['2024-01-31 00:00:00', '31-JAN-24']]],
    ["SELECT TO_CHAR(TO_DATE('31.01.2024 13:45', 'DD.MM.YYYY HH24:MI'), 'DD-MON-YYYY HH:MI AM') FROM dual",
      [['31-JAN-2024 01:45 PM']]],
    ["SELECT TO_DATE('2024-02-29', 'YYYY-MM-DD') FROM dual", [[d('2024-02-29T00:00:00Z')]]],
    ["SELECT TO_DATE('2024-13-01', 'YYYY-MM-DD') FROM dual", 1843],
    ["SELECT TO_TIMESTAMP('2024-01-31 10:11:12.5', 'YYYY-MM-DD HH24:MI:SS.FF') FROM dual",
      [[d('2024-01-31T10:11:12.500Z')]]],
    ["SELECT TO_NUMBER('1,234.5', '9,999.9'), TO_NUMBER('-7') FROM dual", [[1234.5, -7]]],
    ["SELECT TO_NUMBER('12a') FROM dual", 1722],
    ["SELECT TO_DATE('2024-03-02', 'YYYY-MM-DD') - TO_DATE('2024-03-01', 'YYYY-MM-DD') FROM dual", [[1]]],
    ["SELECT TO_CHAR(1234.5, '9999.99'), TO_CHAR(0.5), TO_CHAR(1234.5, 'FM9999.99'), " +
      "TO_CHAR(12345, '999'), TO_CHAR(7, '000') FROM dual",
      [[' 1234.50', '.5', '1234.5', '####', ' 007']]],
    // Dates.
    ["SELECT ADD_MONTHS(DATE '2024-01-31', 1), LAST_DAY(DATE '2023-02-10') FROM dual",
      [[d('2024-02-29T00:00:00Z'), d('2023-02-28T00:00:00Z')]]],
    ["SELECT MONTHS_BETWEEN(DATE '2024-03-31', DATE '2024-02-29'), " +
      "MONTHS_BETWEEN(DATE '2024-03-15', DATE '2024-01-01') FROM dual", [[1, 2 + 14 / 31]]],
    ["SELECT EXTRACT(YEAR FROM DATE '2024-05-06'), EXTRACT(MONTH FROM DATE '2024-05-06') FROM dual",
      [[2024, 5]]],
    ["SELECT TRUNC(DATE '2024-05-16' + 0.75), TRUNC(DATE '2024-05-16', 'MM'), " +
      "ROUND(DATE '2024-05-16', 'MM'), TRUNC(DATE '2024-05-16', 'YYYY') FROM dual",
      [[d('2024-05-16T00:00:00Z'), d('2024-05-01T00:00:00Z'), d('2024-06-01T00:00:00Z'),
        d('2024-01-01T00:00:00Z')]]],
    ["SELECT DATE '2024-01-01' + INTERVAL '1' DAY, DATE '2024-01-01' + INTERVAL '2' HOUR, " +
      "DATE '2024-01-01' + INTERVAL '1 12:00:00' DAY TO SECOND FROM dual",
      [[d('2024-01-02T00:00:00Z'), d('2024-01-01T02:00:00Z'), d('2024-01-02T12:00:00Z')]]],
    ["SELECT DATE '2024-01-31' + INTERVAL '1' MONTH FROM dual", 1839],
    ["SELECT DATE '2024-01-15' + INTERVAL '1-2' YEAR TO MONTH, DATE '2024-03-15' - INTERVAL '3' MONTH FROM dual",
      [[d('2025-03-15T00:00:00Z'), d('2023-12-15T00:00:00Z')]]],
    // Numbers.
    ['SELECT TRUNC(15.79, 1), ROUND(15.75, 1), ROUND(-2.5), TRUNC(-2.5), ROUND(1234.5678, -2) FROM dual',
      [[15.7, 15.8, -3, -2, 1200]]],
    // Choices and text.
    ["SELECT DECODE(2, 1, 'one', 2, 'two', 'other'), DECODE(NULL, NULL, 'null', 'x'), " +
      "DECODE(3, 1, 'one') FROM dual", [['two', 'null', null]]],
    ["SELECT NVL2(NULL, 'a', 'b'), COALESCE(NULL, NULL, 3), NVL(NULL, 'n') FROM dual", [['b', 3, 'n']]],
    ["SELECT LPAD('ab', 5, '*'), RPAD('ab', 5), LPAD('abcdef', 3), INITCAP('hello wORLD-foo') FROM dual",
      [['***ab', 'ab   ', 'abc', 'Hello World-Foo']]],
    ["SELECT CONCAT('a', NULL), INSTR('corporate floor', 'or', 3, 2), " +
      "INSTR('corporate floor', 'or', -3, 2) FROM dual", [['a', 14, 2]]],
    ["SELECT SUBSTR('abcdef', -3, 2), SUBSTR('abcdef', 0, 2), SUBSTR('abc', 5) FROM dual",
      [['de', 'ab', null]]],
    ['SELECT DUMP(name), DUMP(1) FROM kinds WHERE id = 1',
      [['Typ=1 Len=5: 97,108,112,104,97', 'Typ=2 Len=2: 193,2']]],
    ['SELECT DBMS_LOB.SUBSTR(doc, 3, 2), DBMS_LOB.GETLENGTH(doc), DBMS_LOB.GETLENGTH(pic) ' +
      'FROM kinds WHERE id = 1', [['irs', 5, 3]]],
    ["SELECT UTL_RAW.CAST_TO_RAW('AB') FROM dual", [[Buffer.from('AB')]]],
    // The (+) outer join.
    ['SELECT p.id, c.id FROM parents p, children c WHERE p.id = c.parent(+) AND p.id = 1', [[1, null]]],
    ['SELECT k.id, p.name FROM people p, kinds k WHERE k.id = p.id(+) AND k.id <= 2 ORDER BY k.id',
      [[1, null], [2, null]]],
    // ... also inside subqueries, each rewritten on its own.
    ['SELECT x.pid, x.cid FROM (SELECT p.id pid, c.id cid FROM parents p, children c ' +
      'WHERE p.id = c.parent(+)) x WHERE x.pid = 1', [[1, null]]],
    ['SELECT COUNT(*) FROM dual WHERE EXISTS (SELECT 1 FROM parents p, children c ' +
      'WHERE c.parent(+) = p.id AND c.id IS NULL)', [[1]]],
    // Row limits.
    ['SELECT id FROM (SELECT id FROM kinds ORDER BY id DESC) WHERE ROWNUM <= 2', [[4], [3]]],
    ['SELECT ROWNUM, id FROM (SELECT id FROM kinds ORDER BY id) WHERE ROWNUM < 3', [[1, 1], [2, 2]]],
    ['SELECT id FROM kinds WHERE id > 1 AND ROWNUM = 1', [[2]]],
    ['SELECT id FROM kinds ORDER BY id OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY', [[2], [3]]],
    ['SELECT id FROM kinds ORDER BY id FETCH FIRST 1 ROWS ONLY', [[1]]],
    ['SELECT id FROM kinds ORDER BY id OFFSET 3 ROWS', [[4]]],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, expected] of cases) {
      await expectCase(conn, sql, [], expected);
    }
    assert.deepStrictEqual((await conn.execute('SELECT * FROM dual')).metaData.map((m) => m.name),
      ['DUMMY']);
    assert.deepStrictEqual((await conn.execute('SELECT USER FROM dual')).metaData[0].name, 'USER');
    // A conversion function gives its type also to NULL.
    assert.deepStrictEqual((await conn.execute('SELECT TO_DATE(NULL) created, TO_NUMBER(NULL) AS n ' +
      'FROM dual')).metaData.map((m) => m.dbTypeName), ['DATE', 'NUMBER']);
    assert.deepStrictEqual((await conn.execute(
      'SELECT id FROM kinds WHERE id >= :a ORDER BY id OFFSET :o ROWS FETCH NEXT :n ROWS ONLY',
      [1, 1, 2])).rows, [[2], [3]]);
    assert.deepStrictEqual((await conn.execute(
      'SELECT id FROM kinds WHERE id >= :a AND ROWNUM <= :n', [2, 1])).rows, [[2]]);
    // ROWID: 18 characters, the last one a DML statement changed reported,
    // and found again.
    const ins = await conn.execute("INSERT INTO people (id, name) VALUES (710, 'rowid')");
    assert.match(ins.lastRowid, /^[A-Za-z0-9+/]{18}$/);
    const byRowid = await conn.execute('SELECT id, ROWID FROM people WHERE ROWID = :r', [ins.lastRowid]);
    assert.deepStrictEqual(byRowid.rows, [[710, ins.lastRowid]]);
    assert.deepStrictEqual(byRowid.metaData.map((m) => m.name), ['ID', 'ROWID']);
    const upd = await conn.execute("UPDATE people SET name = 'r2' WHERE id = 710");
    assert.strictEqual(upd.lastRowid, ins.lastRowid);
    assert.deepStrictEqual((await conn.execute('SELECT p.ROWID FROM people p WHERE p.id = 710')).rows,
      [[ins.lastRowid]]);
    await conn.rollback();
    // The session's NLS_DATE_FORMAT, and no one else's.
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'");
    assert.deepStrictEqual((await conn.execute("SELECT TO_CHAR(DATE '2024-01-31'), " +
      "TO_DATE('2024-02-01') FROM dual")).rows, [['2024-01-31', d('2024-02-01T00:00:00Z')]]);
    assert.deepStrictEqual((await conn.execute("SELECT value FROM nls_session_parameters " +
      "WHERE parameter = 'NLS_DATE_FORMAT'")).rows, [['YYYY-MM-DD']]);
    await withConnection(main, async (other) => {
      assert.deepStrictEqual((await other.execute("SELECT TO_CHAR(DATE '2024-01-31') FROM dual")).rows,
        [['31-JAN-24']]);
    });
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-RR'");
    // Sequences count outside transactions, CURRVAL per session.
    await conn.execute('CREATE SEQUENCE seq_test START WITH 10 INCREMENT BY 5 NOCACHE');
    const next = async () => (await conn.execute('SELECT seq_test.NEXTVAL FROM dual')).rows[0][0];
    assert.deepStrictEqual([await next(), await next()], [10, 15]);
    assert.deepStrictEqual((await conn.execute('SELECT seq_test.CURRVAL FROM dual')).rows, [[15]]);
    await conn.execute("INSERT INTO people (id, name) VALUES (seq_test.NEXTVAL, 'seq')");
    assert.deepStrictEqual((await conn.execute("SELECT id FROM people WHERE name = 'seq'")).rows, [[20]]);
    await conn.rollback();
    assert.strictEqual(await next(), 25);
    await withConnection(main, async (other) => {
      await assert.rejects(other.execute('SELECT seq_test.CURRVAL FROM dual'), { errorNum: 8002 });
    });
    await conn.execute('DROP SEQUENCE seq_test');
    await assert.rejects(conn.execute('SELECT seq_test.NEXTVAL FROM dual'), { errorNum: 2289 });
    // DDL forms: ALTER TABLE ADD of several columns, MODIFY, COMMENT ON, zoned timestamps.
    await conn.execute('CREATE TABLE altered (id NUMBER)');
    await conn.execute('ALTER TABLE altered ADD (note VARCHAR2(5), stamp TIMESTAMP WITH TIME ZONE, ' +
      'localstamp TIMESTAMP(3) WITH LOCAL TIME ZONE)');
    await conn.execute('ALTER TABLE altered MODIFY (note VARCHAR2(10))');
    await conn.execute("COMMENT ON TABLE altered IS 'a table'");
    await conn.execute("INSERT INTO altered VALUES (1, 'n', TIMESTAMP '2024-01-01 10:00:00', TIMESTAMP '2024-01-01 11:00:00')");
    const altered = await conn.execute('SELECT * FROM altered');
    assert.deepStrictEqual(altered.metaData.map((m) => m.dbTypeName),
      ['NUMBER', 'VARCHAR2', 'TIMESTAMP WITH TIME ZONE', 'TIMESTAMP WITH LOCAL TIME ZONE']);
    assert.deepStrictEqual(altered.rows,
      [[1, 'n', d('2024-01-01T10:00:00Z'), d('2024-01-01T11:00:00Z')]]);
    await conn.execute('DROP TABLE altered');
    // MERGE and INSERT ALL.
    await conn.execute('CREATE TABLE merged (id NUMBER PRIMARY KEY, val VARCHAR2(10))');
    await conn.execute("INSERT INTO merged VALUES (1, 'one')");
    const merge = 'MERGE INTO merged m USING (SELECT :id AS id, :val AS val FROM dual) s ' +
      'ON (m.id = s.id) WHEN MATCHED THEN UPDATE SET m.val = s.val ' +
      'WHEN NOT MATCHED THEN INSERT (id, val) VALUES (s.id, s.val)';
    assert.strictEqual((await conn.execute(merge, [1, 'uno'])).rowsAffected, 1);
    assert.strictEqual((await conn.execute(merge, [2, 'dos'])).rowsAffected, 1);
    const all = await conn.execute("INSERT ALL INTO merged (id, val) VALUES (n, 'a') " +
      "INTO merged (id, val) VALUES (n + 10, 'b') SELECT :n AS n FROM dual", [3]);
    assert.strictEqual(all.rowsAffected, 2);
    assert.deepStrictEqual((await conn.execute('SELECT id, val FROM merged ORDER BY id')).rows,
      [[1, 'uno'], [2, 'dos'], [3, 'a'], [13, 'b']]);
    await conn.execute('DROP TABLE merged');
    // Indexes, TRUNCATE and FOR UPDATE NOWAIT.
    await conn.execute('CREATE TABLE indexed (a NUMBER, b VARCHAR2(5))');
    await conn.execute('CREATE UNIQUE INDEX indexed_a ON indexed (a)');
    await conn.execute("INSERT INTO indexed VALUES (1, 'x')");
    await assert.rejects(conn.execute("INSERT INTO indexed VALUES (1, 'y')"), { errorNum: 1 });
    assert.deepStrictEqual((await conn.execute('SELECT b FROM indexed WHERE a = 1 FOR UPDATE NOWAIT')).rows,
      [['x']]);
    assert.deepStrictEqual((await conn.execute("SELECT uniqueness FROM user_indexes WHERE index_name = 'INDEXED_A'")).rows,
      [['UNIQUE']]);
    await conn.execute('TRUNCATE TABLE indexed');
    assert.deepStrictEqual((await conn.execute('SELECT count(*) FROM indexed')).rows, [[0]]);
    await conn.execute('DROP TABLE indexed');
  });
});

test('describes the schema through the data dictionary views', async () => {
  await withConnection(main, async (conn) => {
    const q = async (sql) => (await conn.execute(sql)).rows;
    const tables = (await q('SELECT table_name FROM user_tables')).map((r) => r[0]);
    for (const t of ['KINDS', 'PEOPLE', 'PARENTS', 'CHILDREN']) assert.ok(tables.includes(t), t);
    assert.deepStrictEqual(await q("SELECT owner FROM all_tables WHERE table_name = 'KINDS'"),
      [['SCOTT']]);
    assert.deepStrictEqual(await q('SELECT column_name, data_type, data_length, data_precision, ' +
      "data_scale, nullable, column_id FROM user_tab_columns WHERE table_name = 'KINDS' ORDER BY column_id"), [
      ['ID', 'NUMBER', 22, 10, 0, 'N', 1], ['AMOUNT', 'NUMBER', 22, null, null, 'Y', 2],
      ['NAME', 'VARCHAR2', 20, null, null, 'Y', 3], ['BORN', 'DATE', 7, null, null, 'Y', 4],
      ['STAMP', 'TIMESTAMP(6)', 11, null, 6, 'Y', 5], ['PIC', 'BLOB', 4000, null, null, 'Y', 6],
      ['DOC', 'CLOB', 4000, null, null, 'Y', 7]]);
    assert.deepStrictEqual(await q("SELECT constraint_type, table_name FROM all_constraints " +
      "WHERE table_name IN ('PARENTS', 'CHILDREN') ORDER BY table_name, constraint_type"),
    [['P', 'CHILDREN'], ['R', 'CHILDREN'], ['C', 'PARENTS'], ['P', 'PARENTS']]);
    // A foreign key names the parent's key; its columns are listed.
    assert.deepStrictEqual(await q('SELECT p.table_name, c.column_name, c.position ' +
      'FROM user_constraints r, user_constraints p, user_cons_columns c ' +
      "WHERE r.constraint_type = 'R' AND r.table_name = 'CHILDREN' " +
      'AND p.constraint_name = r.r_constraint_name AND c.constraint_name = r.constraint_name'),
    [['PARENTS', 'PARENT', 1]]);
    assert.deepStrictEqual(await q("SELECT search_condition FROM user_constraints " +
      "WHERE table_name = 'PARENTS' AND constraint_type = 'C'"), [['"NAME" IS NOT NULL']]);
    assert.deepStrictEqual(await q("SELECT uniqueness FROM user_indexes WHERE table_name = 'PEOPLE'"),
      [['UNIQUE']]);
    assert.deepStrictEqual(await q("SELECT object_type FROM user_objects WHERE object_name = 'KINDS'"),
      [['TABLE']]);
    assert.deepStrictEqual(await q("SELECT value FROM nls_session_parameters " +
      "WHERE parameter = 'NLS_DATE_FORMAT'"), [['DD-MON-RR']]);
    assert.deepStrictEqual(await q("SELECT value FROM nls_database_parameters " +
      "WHERE parameter = 'NLS_CHARACTERSET'"), [['AL32UTF8']]);
    assert.deepStrictEqual(await q('SELECT username FROM all_users'), [['SCOTT']]);
    assert.deepStrictEqual(await q('SELECT * FROM user_synonyms'), []);
    // Metadata queries as a data-access provider writes them: SYS. views,
    // DECODE, TO_DATE(NULL) and the (+) join.
    assert.deepStrictEqual(await q("SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, " +
      "COLUMN_ID POSITION, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, " +
      "DECODE(NULLABLE, 'Y', 1, 0) NULLABLE, DATA_TYPE_MOD, DATA_TYPE_OWNER FROM SYS.ALL_TAB_COLUMNS " +
      "WHERE TABLE_NAME = 'PARENTS' ORDER BY OWNER, TABLE_NAME, COLUMN_ID"), [
      [null, 'SCOTT', 'PARENTS', 'ID', 1, 'NUMBER', 22, 10, 0, 0, null, null],
      [null, 'SCOTT', 'PARENTS', 'NAME', 2, 'VARCHAR2', 10, null, null, 0, null, null]]);
    assert.deepStrictEqual(await q("SELECT '' TABLE_CATALOG, IC.TABLE_OWNER TABLE_SCHEMA, IC.TABLE_NAME, " +
      "'' INDEX_CATALOG, IC.INDEX_OWNER INDEX_SCHEMA, IC.INDEX_NAME, IC.COLUMN_NAME, IC.COLUMN_POSITION, " +
      "DECODE(C.CONSTRAINT_TYPE, 'P', 1, 0) PRIMARY_KEY FROM SYS.ALL_IND_COLUMNS IC, SYS.ALL_INDEXES I, " +
      "SYS.ALL_CONSTRAINTS C WHERE IC.TABLE_NAME = 'PEOPLE' AND I.OWNER = IC.INDEX_OWNER AND " +
      "I.INDEX_NAME = IC.INDEX_NAME AND C.TABLE_NAME (+) = IC.TABLE_NAME AND " +
      "C.INDEX_NAME (+) = IC.INDEX_NAME AND C.OWNER (+)= IC.TABLE_OWNER ORDER BY IC.INDEX_NAME"),
    [[null, 'SCOTT', 'PEOPLE', null, 'SCOTT', 'PEOPLE_PK', 'ID', 1, 1]]);
    assert.deepStrictEqual(await q("SELECT DISTINCT '' TABLE_CATALOG, AC.OWNER TABLE_SCHEMA, " +
      "AC.TABLE_NAME TABLE_NAME, AC.CONSTRAINT_NAME CONSTRAINT_NAME, ACC.COLUMN_NAME COLUMN_NAME, " +
      "ACC.POSITION  POSITION FROM SYS.ALL_CONSTRAINTS AC, SYS.ALL_CONS_COLUMNS ACC " +
      "WHERE AC.CONSTRAINT_NAME = ACC.CONSTRAINT_NAME AND AC.TABLE_NAME = 'CHILDREN' " +
      "AND AC.CONSTRAINT_TYPE = 'R' ORDER BY 2, 3, 4, 6"),
    [[null, 'SCOTT', 'CHILDREN', 'CHILDREN_FK1', 'PARENT', 1]]);
    await conn.execute('CREATE SEQUENCE dict_seq START WITH 5 INCREMENT BY 2');
    assert.deepStrictEqual(await q("SELECT sequence_name, increment_by FROM user_sequences " +
      "WHERE sequence_name = 'DICT_SEQ'"), [['DICT_SEQ', 2]]);
    assert.deepStrictEqual(await q("SELECT object_type FROM user_objects WHERE object_name = 'DICT_SEQ'"),
      [['SEQUENCE']]);
    await conn.execute('DROP SEQUENCE dict_seq');
  });
});

test('runs PL/SQL blocks, procedures with OUT parameters and functions', async () => {
  await withConnection(main, async (conn) => {
    // An anonymous block: variables, IF, loops over ranges and queries,
    // SELECT INTO, DML, EXECUTE IMMEDIATE and exception handlers.
    const block = await conn.execute(`
      DECLARE
        total NUMBER := 0;
        names VARCHAR2(200);
        CURSOR c IS SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id;
      BEGIN
        FOR i IN 1..4 LOOP
          IF MOD(i, 2) = 0 THEN total := total + i; ELSIF i = 3 THEN total := total + 100; ELSE NULL; END IF;
        END LOOP;
        FOR r IN c LOOP names := names || r.name || r.id; END LOOP;
        FOR r IN (SELECT count(*) AS n FROM kinds) LOOP :kinds := r.n; END LOOP;
        SELECT name INTO :first FROM kinds WHERE id = :id;
        INSERT INTO people (id, name) VALUES (700, 'block');
        :rows := SQL%ROWCOUNT;
        EXECUTE IMMEDIATE 'UPDATE people SET name = :n WHERE id = :i' USING 'dynamic', 700;
        EXECUTE IMMEDIATE 'SELECT name FROM people WHERE id = :i' INTO :dyn USING 700;
        BEGIN
          SELECT name INTO names FROM kinds WHERE id = -1;
        EXCEPTION
          WHEN NO_DATA_FOUND THEN :caught := 'none';
        END;
        :total := total;
        :names := names;
      END;`, {
      id: 4, kinds: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
      first: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 20 },
      rows: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
      dyn: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 20 },
      caught: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 20 },
      total: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
      names: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 200 },
    });
    assert.deepStrictEqual(block.outBinds, {
      kinds: 4, first: 'delta', rows: 1, dyn: 'dynamic', caught: 'none', total: 106,
      names: 'alpha1alpha2',
    });
    // User-defined exceptions, caught and not.
    const user = await conn.execute('DECLARE e EXCEPTION; BEGIN RAISE e; ' +
      "EXCEPTION WHEN e THEN :x := 'caught'; END;", { x: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 10 } });
    assert.strictEqual(user.outBinds.x, 'caught');
    await assert.rejects(conn.execute('DECLARE e EXCEPTION; BEGIN RAISE e; END;'), { errorNum: 6510 });
    await assert.rejects(conn.execute('BEGIN LOOP EXIT; END LOOP; RAISE ZERO_DIVIDE; END;'), { errorNum: 1476 });
    // A procedure with IN, OUT and IN OUT parameters, and a function.
    await conn.execute(`CREATE OR REPLACE PROCEDURE add_person (p_id IN NUMBER, p_name IN VARCHAR2,
        p_count OUT NUMBER, p_tag IN OUT VARCHAR2) IS
      BEGIN
        INSERT INTO people (id, name) VALUES (p_id, p_name);
        SELECT count(*) INTO p_count FROM people WHERE id >= 700;
        p_tag := p_tag || '!';
        IF p_id > 800 THEN RAISE_APPLICATION_ERROR(-20001, 'id too large'); END IF;
      END add_person;`);
    await conn.execute(`CREATE OR REPLACE FUNCTION twice (n NUMBER) RETURN NUMBER IS
      BEGIN RETURN n * 2; END;`);
    const call = await conn.execute('BEGIN add_person(:id, :name, :count, :tag); END;', {
      id: 701, name: 'proc', count: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER },
      tag: { dir: oracledb.BIND_INOUT, type: oracledb.STRING, val: 'x', maxSize: 10 },
    });
    assert.deepStrictEqual(call.outBinds, { count: 2, tag: 'x!' });
    const fn = await conn.execute('BEGIN :r := twice(21) + 1; END;',
      { r: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } });
    assert.strictEqual(fn.outBinds.r, 43);
    await assert.rejects(conn.execute("BEGIN add_person(900, 'big', :c, :t); END;",
      { c: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER }, t: { dir: oracledb.BIND_INOUT, type: oracledb.STRING, val: 'y' } }),
    (e) => e.errorNum === 20001 && e.message.startsWith('ORA-20001: id too large'));
    await assert.rejects(conn.execute('BEGIN no_such_proc(1); END;'),
      (e) => e.errorNum === 6550 && /PLS-00201: identifier 'NO_SUCH_PROC' must be declared/.test(e.message));
    await assert.rejects(conn.execute('BEGIN SELECT 1 INTO :x FROM kinds; END;',
      { x: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } }), { errorNum: 1422 });
    assert.deepStrictEqual((await conn.execute("SELECT object_name, object_type FROM user_procedures " +
      "WHERE object_name IN ('ADD_PERSON', 'TWICE') ORDER BY object_name")).rows,
    [['ADD_PERSON', 'PROCEDURE'], ['TWICE', 'FUNCTION']]);
    // A stored function in SQL, and the programs' arguments in the dictionary.
    assert.deepStrictEqual((await conn.execute('SELECT twice(id) FROM kinds WHERE id = 2')).rows, [[4]]);
    assert.deepStrictEqual((await conn.execute("SELECT object_name, argument_name, position, data_type, " +
      "in_out FROM user_arguments WHERE object_name IN ('ADD_PERSON', 'TWICE') " +
      'ORDER BY object_name, position')).rows, [
      ['ADD_PERSON', 'P_ID', 1, 'NUMBER', 'IN'], ['ADD_PERSON', 'P_NAME', 2, 'VARCHAR2', 'IN'],
      ['ADD_PERSON', 'P_COUNT', 3, 'NUMBER', 'OUT'], ['ADD_PERSON', 'P_TAG', 4, 'VARCHAR2', 'IN/OUT'],
      ['TWICE', null, 0, 'NUMBER', 'OUT'], ['TWICE', 'N', 1, 'NUMBER', 'IN']]);
    // A package whose members call each other.
    await conn.execute(`CREATE OR REPLACE PACKAGE tools AS
        FUNCTION triple (n NUMBER) RETURN NUMBER;
        PROCEDURE store (n NUMBER, r OUT NUMBER);
      END tools;`);
    await conn.execute(`CREATE OR REPLACE PACKAGE BODY tools AS
        FUNCTION triple (n NUMBER) RETURN NUMBER IS
        BEGIN
          RETURN n * 3;
        END triple;
        PROCEDURE store (n NUMBER, r OUT NUMBER) IS
        BEGIN
          r := triple(n) + twice(n);
        END store;
      END tools;`);
    const pkg = await conn.execute('BEGIN tools.store(2, :r); :t := tools.triple(5); END;', {
      r: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER }, t: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } });
    assert.deepStrictEqual(pkg.outBinds, { r: 10, t: 15 });
    assert.deepStrictEqual((await conn.execute("SELECT object_name, procedure_name FROM user_procedures " +
      "WHERE object_name = 'TOOLS' ORDER BY procedure_name")).rows, [['TOOLS', 'STORE'], ['TOOLS', 'TRIPLE'], ['TOOLS', null]]);
    assert.deepStrictEqual((await conn.execute("SELECT object_name, argument_name, position, in_out " +
      "FROM user_arguments WHERE package_name = 'TOOLS' ORDER BY object_name, position")).rows, [
      ['STORE', 'N', 1, 'IN'], ['STORE', 'R', 2, 'OUT'], ['TRIPLE', null, 0, 'OUT'], ['TRIPLE', 'N', 1, 'IN']]);
    await conn.execute('DROP PACKAGE tools');
    // Package variables lie outside the subset: refused where they stand.
    await assert.rejects(conn.execute('CREATE OR REPLACE PACKAGE BODY counter AS\n  hits NUMBER := 0;\n' +
      '  PROCEDURE bump IS BEGIN hits := hits + 1; END;\nEND;'),
    { errorNum: 6550, message: /^ORA-06550: line 2, column 3:\nPLS-00103: Encountered the symbol "HITS"/ });
    await conn.execute('DROP PROCEDURE add_person');
    await conn.execute('DROP FUNCTION twice');
    await assert.rejects(conn.execute('DROP FUNCTION twice'), { errorNum: 4043 });
    await conn.execute('DELETE FROM people WHERE id >= 700', [], { autoCommit: true });
  });
});

// Object binds as the thin client sends them: the type's OID in the bind
// metadata, the value a TOID and an image. The client learns each type's
// shape from DBMS_PICKLER.GET_TYPE_SHAPE and the type dictionary.
test('takes object and collection binds and sends OUT objects back', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TYPE npoint AS OBJECT (x NUMBER, label VARCHAR2(10))');
    await conn.execute('CREATE TYPE nnums AS TABLE OF NUMBER');
    await conn.execute('CREATE TYPE nlist AS VARRAY(5) OF npoint');
    await conn.execute('CREATE TABLE npts (id NUMBER, p npoint, ns nnums)');
    const Point = await conn.getDbObjectClass('NPOINT');
    const Nums = await conn.getDbObjectClass('SCOTT.NNUMS');
    const List = await conn.getDbObjectClass('NLIST');
    assert.deepStrictEqual([Point.prototype.isCollection, Nums.prototype.isCollection,
      List.prototype.elementTypeClass.prototype.name], [false, true, 'NPOINT']);
    await assert.rejects(conn.getDbObjectClass('NOSUCH'), /NJS-/);
    await conn.execute('INSERT INTO npts VALUES (:1, :2, :3)', [1, new Point({ X: 1, LABEL: 'one' }),
      new Nums([1, null, 3])]);
    await conn.execute('INSERT INTO npts VALUES (:1, :2, :3)', [2, { type: Point, val: null },
      { type: Nums, val: null }]);
    const rows = (await conn.execute('SELECT p, ns FROM npts ORDER BY id')).rows;
    assert.deepStrictEqual([rows[0][0].X, rows[0][0].LABEL, rows[0][1].getValues()], [1, 'one', [1, null, 3]]);
    assert.deepStrictEqual([rows[1][0], rows[1][1]], [null, null]);
    // The bound image is the constructor's: the row is found by it.
    assert.deepStrictEqual((await conn.execute('SELECT id FROM npts WHERE p = :p',
      { p: new Point({ X: 1, LABEL: 'one' }) })).rows, [[1]]);
    // OUT, IN OUT and SELECT INTO a bound object in blocks.
    const out = await conn.execute(
      "BEGIN :a := npoint(2, 'two'); SELECT p INTO :b FROM npts WHERE id = 1; " +
      "INSERT INTO npts VALUES (3, :c, NULL); :c := npoint(4, NULL); END;",
      { a: { type: Point, dir: oracledb.BIND_OUT }, b: { type: Point, dir: oracledb.BIND_OUT },
        c: { type: Point, dir: oracledb.BIND_INOUT, val: new Point({ X: 3, LABEL: 'three' }) } });
    assert.deepStrictEqual([out.outBinds.a.X, out.outBinds.a.LABEL, out.outBinds.b.LABEL,
      out.outBinds.c.X, out.outBinds.c.LABEL], [2, 'two', 'one', 4, null]);
    assert.strictEqual((await conn.execute('SELECT p FROM npts WHERE id = 3')).rows[0][0].LABEL, 'three');
    // The server's own images read by the client: a constructed row and a
    // VARRAY of objects with a null one.
    await conn.execute("INSERT INTO npts VALUES (4, npoint(9, 'nine'), nnums(7, 8))");
    const made = (await conn.execute('SELECT p, ns FROM npts WHERE id = 4')).rows[0];
    assert.deepStrictEqual([made[0].X, made[0].LABEL, made[1].getValues()], [9, 'nine', [7, 8]]);
    const list = (await conn.execute("BEGIN :l := nlist(npoint(1, 'a'), NULL); END;",
      { l: { type: List, dir: oracledb.BIND_OUT } })).outBinds.l;
    assert.deepStrictEqual(list.getValues().map((p) => p && p.LABEL), ['a', null]);
    await conn.rollback();
    await conn.execute('DROP TABLE npts');
    await conn.execute('DROP TYPE nlist');
    await conn.execute('DROP TYPE nnums');
    await conn.execute('DROP TYPE npoint');
  });
});

test('keeps synonyms, resolves them in queries and numbers the overloads of package members', async () => {
  await withConnection(main, async (conn) => {
    const q = async (sql) => (await conn.execute(sql)).rows;
    await conn.execute('CREATE SYNONYM kinds_syn FOR kinds');
    await conn.execute('CREATE OR REPLACE PUBLIC SYNONYM pub_kinds FOR scott.kinds');
    await conn.execute('CREATE SYNONYM far_syn FOR x@remote.link');
    assert.deepStrictEqual(await q('SELECT count(*) FROM kinds_syn'),
      await q('SELECT count(*) FROM kinds'));
    assert.deepStrictEqual(await q('SELECT owner, synonym_name, table_owner, table_name, db_link ' +
      'FROM all_synonyms ORDER BY synonym_name'), [
      ['SCOTT', 'FAR_SYN', 'SCOTT', 'X', 'REMOTE.LINK'], ['SCOTT', 'KINDS_SYN', 'SCOTT', 'KINDS', null],
      ['PUBLIC', 'PUB_KINDS', 'SCOTT', 'KINDS', null]]);
    assert.deepStrictEqual(await q("SELECT owner, object_type FROM all_objects WHERE object_name " +
      "IN ('KINDS_SYN', 'PUB_KINDS') ORDER BY owner"), [['PUBLIC', 'SYNONYM'], ['SCOTT', 'SYNONYM']]);
    await assert.rejects(conn.execute('CREATE SYNONYM kinds_syn FOR people'), { errorNum: 955 });
    for (const sql of ['DROP SYNONYM kinds_syn', 'DROP PUBLIC SYNONYM pub_kinds', 'DROP SYNONYM far_syn'])
      await conn.execute(sql);
    await assert.rejects(conn.execute('SELECT * FROM kinds_syn'), { errorNum: 942 });
    await assert.rejects(conn.execute('DROP SYNONYM kinds_syn'), { errorNum: 1434 });
    assert.deepStrictEqual(await q('SELECT * FROM user_synonyms'), []);

    await conn.execute(`CREATE OR REPLACE PACKAGE ov AS
  PROCEDURE put (a NUMBER); PROCEDURE put (a NUMBER, b OUT VARCHAR2); PROCEDURE one; END;`);
    await conn.execute(`CREATE OR REPLACE PACKAGE BODY ov AS
  PROCEDURE put (a NUMBER) IS BEGIN NULL; END;
  PROCEDURE put (a NUMBER, b OUT VARCHAR2) IS BEGIN b := 'two'; END;
  PROCEDURE one IS BEGIN NULL; END;
END;`);
    assert.deepStrictEqual(await q("SELECT procedure_name, overload FROM user_procedures " +
      "WHERE object_name = 'OV' AND procedure_name IS NOT NULL ORDER BY subprogram_id"),
    [['PUT', '1'], ['PUT', '2'], ['ONE', null]]);
    assert.deepStrictEqual(await q("SELECT object_name, overload, argument_name FROM user_arguments " +
      "WHERE package_name = 'OV' ORDER BY overload, position"),
    [['PUT', '1', 'A'], ['PUT', '2', 'A'], ['PUT', '2', 'B']]);
    const r = await conn.execute('BEGIN ov.put(1, :b); END;',
      { b: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 10 } });
    assert.strictEqual(r.outBinds.b, 'two');
    await conn.execute('DROP PACKAGE ov');
  });
});

// Object tables and REFs: the REFs stay on the server (the thin client reads
// no REF columns), the objects VALUE and DEREF make are real object values.
test('keeps object tables and dereferences REFs into objects the client reads', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TYPE rperson AS OBJECT (name VARCHAR2(20), age NUMBER)');
    await conn.execute('CREATE TABLE rpeople OF rperson');
    await conn.execute('CREATE TABLE rholders (id NUMBER, r REF rperson)');
    await conn.execute("INSERT INTO rpeople VALUES ('Ann', 41)");
    await conn.execute("INSERT INTO rpeople VALUES ('Bob', 37)");
    await conn.execute("INSERT INTO rholders SELECT 1, REF(p) FROM rpeople p WHERE p.name = 'Bob'");
    await conn.execute('INSERT INTO rholders VALUES (2, NULL)');
    const oid = (await conn.execute("SELECT type_oid FROM user_types WHERE type_name = 'RPERSON'"))
      .rows[0][0];
    const info = conn._impl._getDbObjectType('SCOTT', 'RPERSON', undefined, oid);
    Object.assign(info, { partial: false, version: 1, isCollection: false, attributes: [
      { name: 'NAME', type: oracledb.DB_TYPE_VARCHAR }, { name: 'AGE', type: oracledb.DB_TYPE_NUMBER }] });
    conn._getDbObjectClass(info);
    const values = (await conn.execute('SELECT VALUE(p) FROM rpeople p ORDER BY p.name')).rows;
    assert.deepStrictEqual(values.map((r) => [r[0].NAME, r[0].AGE]), [['Ann', 41], ['Bob', 37]]);
    const derefs = (await conn.execute('SELECT DEREF(r) FROM rholders ORDER BY id')).rows;
    assert.deepStrictEqual([derefs[0][0].NAME, derefs[1][0]], ['Bob', null]);
    assert.deepStrictEqual((await conn.execute(
      'SELECT p.name FROM rpeople p, rholders h WHERE REF(p) = h.r')).rows, [['Bob']]);
    await conn.execute("DELETE FROM rpeople WHERE name = 'Bob'");
    assert.deepStrictEqual((await conn.execute('SELECT DEREF(r) FROM rholders WHERE id = 1')).rows,
      [[null]]);
    await conn.rollback();
    await conn.execute('DROP TABLE rholders');
    await conn.execute('DROP TABLE rpeople');
    await conn.execute('DROP TYPE rperson');
  });
});

test('sends XMLTYPE columns as XMLType values, short ones as text and long ones as a CLOB', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE xml_docs (id NUMBER, doc XMLTYPE)');
    try {
      const long = (n) => '<doc>' + 'abcdefghijklmnopqrstuvwxyz'.repeat(Math.ceil(n / 26)).slice(0, n) + '</doc>';
      const docs = ['<a/>', '<r><v>gr\u00fc\u00dfe \u20ac</v></r>', long(40000), long(100000), null];
      for (const [i, doc] of docs.entries()) {
        await conn.execute(`INSERT INTO xml_docs VALUES (:1, ${i % 2 ? 'XMLTYPE(TO_CLOB(:2))' : 'XMLTYPE(:2)'})`,
          [i, doc]);
      }
      const r = await conn.execute('SELECT id, doc FROM xml_docs ORDER BY id');
      assert.strictEqual(r.metaData[1].dbType, oracledb.DB_TYPE_XMLTYPE);
      assert.deepStrictEqual(r.rows.map((row) => row[0]), [0, 1, 2, 3, 4]);
      assert.deepStrictEqual(r.rows.map((row) => row[1]?.length), docs.map((d) => d?.length));
      assert.ok(r.rows.every((row, i) => row[1] === docs[i]));
      // The type is learnt from the server once, then known.
      assert.deepStrictEqual((await conn.execute('SELECT doc FROM xml_docs WHERE id = 0')).rows, [['<a/>']]);
      await assert.rejects(conn.execute("INSERT INTO xml_docs VALUES (9, XMLTYPE('no document'))"),
        { errorNum: 31011 });
      // A block's XMLType OUT value, short (text) and long (a CLOB).
      for (const doc of [docs[1], docs[3]]) {
        const out = await conn.execute('DECLARE VAL CLOB := :1; BEGIN :2 := XMLTYPE(VAL); END;',
          [{ val: doc, type: oracledb.CLOB }, { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_XMLTYPE }]);
        // The client hands a document sent as a CLOB over as a LOB.
        const v = out.outBinds[0];
        assert.ok((typeof v === 'string' ? v : await v.getData()) === doc);
      }
    } finally {
      await conn.execute('DROP TABLE xml_docs');
    }
  });
});

test('sends XMLTYPE attributes and elements inside object and collection values', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TYPE xnote AS OBJECT (id NUMBER, doc XMLTYPE)');
    await conn.execute('CREATE TYPE xdocs AS TABLE OF XMLTYPE');
    await conn.execute('CREATE TABLE xnotes (id NUMBER, n xnote, l xdocs)');
    try {
      const long = '<doc>' + 'x'.repeat(1000) + '</doc>';
      await conn.execute(`INSERT INTO xnotes VALUES (1, xnote(1, XMLTYPE('<a>x</a>')),
        xdocs(XMLTYPE('<b/>'), NULL, XMLTYPE('${long}')))`);
      await conn.execute('INSERT INTO xnotes VALUES (2, xnote(2, NULL), xdocs())');
      await conn.execute('INSERT INTO xnotes VALUES (3, NULL, NULL)');
      const r = await conn.execute('SELECT n, l FROM xnotes ORDER BY id');
      assert.deepStrictEqual(r.rows.map(([n]) => n && [n.ID, n.DOC]), [[1, '<a>x</a>'], [2, null], null]);
      assert.deepStrictEqual(r.rows.map(([, l]) => l && l.getValues()), [['<b/>', null, long], [], null]);
    } finally {
      await conn.execute('DROP TABLE xnotes');
      await conn.execute('DROP TYPE xdocs');
      await conn.execute('DROP TYPE xnote');
    }
  });
});

// NUMBER arithmetic, conversion and rounding are decimal in Oracle, to the
// 20 base-100 digits a NUMBER holds (38 to 40 decimal digits, by where the
// first falls; Oracle SQL Language Reference, "NUMBER Data Type"); the
// values are read as text so that no JavaScript double gets in between.
test('computes NUMBER arithmetic, conversion and rounding in decimal', async () => {
  const asText = { fetchTypeHandler: () => ({ type: oracledb.STRING }) };
  const cases = [
    ['SELECT 12345678901234567890 * 1 FROM dual', '12345678901234567890'],
    ['SELECT 99999999999999999999 * 10 FROM dual', '999999999999999999990'],
    ['SELECT 12345678901234567890 + 1 FROM dual', '12345678901234567891'],
    ['SELECT -12345678901234567890 - 1 FROM dual', '-12345678901234567891'],
    // Integers of 18 digits, whose results of 19 digits still fit 64 bits.
    ['SELECT 999999999999999999 + 1 FROM dual', '1000000000000000000'],
    ['SELECT -999999999999999999 - 1 FROM dual', '-1000000000000000000'],
    ['SELECT 999999999999999999 * 9 FROM dual', '8999999999999999991'],
    ['SELECT -999999999999999999 * 10 FROM dual', '-9999999999999999990'],
    ['SELECT 0.1 + 0.2 FROM dual', '.3'],
    ['SELECT 2.675 * 1 FROM dual', '2.675'],
    ['SELECT 1 / 3 FROM dual', '.' + '3'.repeat(40)],
    ['SELECT 2 / 3 FROM dual', '.' + '6'.repeat(39) + '7'],
    ['SELECT 10 / 3 FROM dual', '3.' + '3'.repeat(38)],
    ['SELECT ROUND(1.005, 2) FROM dual', '1.01'],
    ['SELECT ROUND(2.675, 2) FROM dual', '2.68'],
    ['SELECT TRUNC(2.675, 2) FROM dual', '2.67'],
    ['SELECT ROUND(-1.005, 2) FROM dual', '-1.01'],
    ["SELECT TO_CHAR(1.005, '9.99') FROM dual", ' 1.01'],
    ["SELECT TO_NUMBER('0.1234567890123456789') FROM dual", '.1234567890123456789'],
    ["SELECT CAST('0.1234567890123456789' AS NUMBER) FROM dual", '.1234567890123456789'],
    ["SELECT TO_NUMBER('1e5') FROM dual", '100000'],
    // A literal keeps 39 significant digits, rounded.
    ['SELECT 1.234567890123456789012345678901234567891 FROM dual',
      '1.23456789012345678901234567890123456789'],
    ['SELECT 123456789012345678901234567890123456789056 FROM dual',
      '123456789012345678901234567890123456789000'],
    ['SELECT SUM(x) FROM (SELECT 0.1 x FROM dual UNION ALL SELECT 0.2 FROM dual ' +
      'UNION ALL SELECT 0.3 FROM dual)', '.6'],
    ['SELECT AVG(x) FROM (SELECT 1 x FROM dual UNION ALL SELECT 2 FROM dual)', '1.5'],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, expected] of cases) {
      assert.deepStrictEqual((await conn.execute(sql, [], asText)).rows, [[expected]], sql);
    }
    // Values stored into NUMBER columns: rounded to the scale, text and
    // binds converted whole.
    await conn.execute('CREATE TABLE numbers (n102 NUMBER(10,2), n NUMBER, n60 NUMBER(6,0))');
    await conn.execute("INSERT INTO numbers VALUES (1.005, '0.1234567890123456789', 1.5)");
    await conn.execute('INSERT INTO numbers VALUES (:1, :2, :3)', ['2.675', '0.1234567890123456789', '-2.5']);
    await conn.execute('INSERT INTO numbers (n) VALUES (1.234567890123456789012345678901234567891)');
    assert.deepStrictEqual((await conn.execute('SELECT n102, n, n60 FROM numbers', [], asText)).rows, [
      ['1.01', '.1234567890123456789', '2'], ['2.68', '.1234567890123456789', '-3'],
      [null, '1.23456789012345678901234567890123456789', null]]);
    await conn.execute('UPDATE numbers SET n102 = n102 * 3 WHERE n102 = 1.01');
    assert.deepStrictEqual((await conn.execute('SELECT MAX(n102) FROM numbers', [], asText)).rows,
      [['3.03']]);
    await assert.rejects(conn.execute('INSERT INTO numbers (n60) VALUES (1234567)'), { errorNum: 1438 });
    await assert.rejects(conn.execute("INSERT INTO numbers (n) VALUES ('1.2.3')"), { errorNum: 1722 });
    await conn.execute('DROP TABLE numbers');
  });
});

// NUMBER compares, sorts and aggregates by its value for all its digits: in
// WHERE (with literals, binds and columns), ORDER BY, MIN and MAX, BETWEEN,
// keys and their indexes; also beside values around 2^63 and of more
// digits than a double keeps, and in PL/SQL conditions.
test('compares, sorts and aggregates NUMBER exactly for all its digits', async () => {
  const values = ['-9223372036854775809', '-10000000000000000000.5', '-1.5', '-1',
    '-.0000000000000000001', '0', '.1234567890123456789', '.5', '1', '9223372036854775807',
    '9223372036854775808', '9999999999999999999', '10000000000000000000',
    '12345678901234567890.123456789012345678'];
  const asc = ['-10000000000000000000.5', '-9223372036854775809', '-1.5', '-1',
    '-.0000000000000000001', '0', '.1234567890123456789', '.5', '1', '9223372036854775807',
    '9223372036854775808', '9999999999999999999', '10000000000000000000',
    '12345678901234567890.123456789012345678'];
  const asText = { fetchTypeHandler: () => ({ type: oracledb.STRING }) };
  const cases = [
    ['SELECT n FROM exact WHERE n > 0.5 ORDER BY n', [], asc.slice(8)],
    ['SELECT n FROM exact WHERE n < :1 ORDER BY n DESC', ['.5'], asc.slice(0, 7).reverse()],
    ['SELECT n FROM exact WHERE n > :1 ORDER BY n', [9223372036854775807n], asc.slice(10)],
    ['SELECT n FROM exact WHERE n >= 9223372036854775808 AND n < 1E19 ORDER BY n', [],
      ['9223372036854775808', '9999999999999999999']],
    ['SELECT n FROM exact WHERE n BETWEEN -1.5 AND .1234567890123456789 ORDER BY n', [],
      asc.slice(2, 7)],
    ['SELECT n FROM exact WHERE n = 12345678901234567890.123456789012345678', [], asc.slice(13)],
    ['SELECT n FROM exact WHERE n = :1', ['-9223372036854775809'], ['-9223372036854775809']],
    ['SELECT MIN(n), MAX(n), COUNT(*) FROM exact', [], [[asc[0], asc[13], '14']]],
    ['SELECT n FROM exact ORDER BY n DESC FETCH FIRST 3 ROWS ONLY', [], asc.slice(11).reverse()],
    ['SELECT SUM(n) FROM exact WHERE n > 1', [], ['50792422974944119504.123456789012345678']],
    ['SELECT COUNT(*) FROM exact WHERE n + 0 > 0.5', [], ['6']],
    ['SELECT MAX(n + 0) FROM exact', [], [asc[13]]],
    ["SELECT CASE WHEN 0.1234567890123456789 > 0.5 THEN 'gt' ELSE 'le' END FROM dual", [], ['le']],
    ['SELECT CASE WHEN -9223372036854775809 < -9223372036854775808 THEN 1 ELSE 0 END FROM dual',
      [], ['1']],
    // A NUMBER(20) key: its index orders as the numbers do; a key equal by
    // value is a duplicate.
    ['SELECT k FROM keys20 ORDER BY k', [], ['-1', '1', '9999999999999999999', '10000000000000000000']],
    ['SELECT k FROM keys20 WHERE k > 9999999999999999998 ORDER BY k DESC', [],
      ['10000000000000000000', '9999999999999999999']],
    ['SELECT MAX(k), MIN(k) FROM keys20', [], [['10000000000000000000', '-1']]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE exact (n NUMBER)');
    await conn.execute('CREATE TABLE keys20 (k NUMBER(20) PRIMARY KEY)');
    try {
      for (const [i, v] of values.entries()) {
        await conn.execute(i % 2 ? `INSERT INTO exact VALUES (${v})` : 'INSERT INTO exact VALUES (:1)',
          i % 2 ? [] : [v]);
      }
      for (const k of ['10000000000000000000', '1', '9999999999999999999', '-1'])
        await conn.execute('INSERT INTO keys20 VALUES (:1)', [k]);
      await assert.rejects(conn.execute('INSERT INTO keys20 VALUES (9999999999999999999.0)'),
        { errorNum: 1 });
      for (const [sql, binds, expected] of cases) {
        const rows = (await conn.execute(sql, binds, asText)).rows;
        assert.deepStrictEqual(rows, expected.map((e) => (Array.isArray(e) ? e : [e])), sql);
      }
      // A PL/SQL condition of a decimal against a number.
      const r = await conn.execute(
        "BEGIN IF :v > 0.5 THEN :o := 'gt'; ELSE :o := 'le'; END IF; END;",
        { v: '.1234567890123456789', o: { dir: oracledb.BIND_OUT, type: oracledb.STRING } });
      assert.deepStrictEqual(r.outBinds, { o: 'le' });
    } finally {
      await conn.execute('DROP TABLE exact');
      await conn.execute('DROP TABLE keys20');
    }
  });
});

// Text beside a number converts to the number (ORA-01722 when it is none);
// text beside text stays text.
test('compares text with numbers as numbers, and text with text as text', async () => {
  const cases = [
    ["SELECT CASE WHEN 10 > '9' THEN 1 ELSE 0 END FROM dual", [], [[1]]],
    ["SELECT CASE WHEN '10' > '9' THEN 1 ELSE 0 END FROM dual", [], [[0]]],
    ["SELECT CASE WHEN '010' = 10 THEN 'eq' END FROM dual", [], [['eq']]],
    ["SELECT CASE WHEN 'abc' < 5 THEN 1 END FROM dual", [], 1722],
    ['SELECT id FROM texts WHERE v = 10 ORDER BY id', [], [[1], [2]]],
    ['SELECT id FROM texts WHERE v = :1 ORDER BY id', [10], [[1], [2]]],
    ["SELECT id FROM texts WHERE v = '10' ORDER BY id", [], [[2]]],
    ['SELECT id FROM texts WHERE v > 9 ORDER BY id', [], [[1], [2], [3]]],
    ["SELECT id FROM texts WHERE n = '010' ORDER BY id", [], [[1], [2]]],
    ['SELECT id FROM texts WHERE n = :1 ORDER BY id', [' 10 '], [[1], [2]]],
    ["SELECT id FROM texts WHERE n = 'abc'", [], 1722],
    ['SELECT id FROM texts WHERE LENGTH(v) = n ORDER BY id', [], []],
    ["SELECT COUNT(*) FROM texts WHERE LENGTH(v) = '3'", [], [[1]]],
    // A join by a collation that finds values of other lengths equal.
    ['SELECT t.id, u.id FROM texts t, texts u WHERE t.n = u.v ORDER BY 1, 2', [],
      [[1, 1], [1, 2], [2, 1], [2, 2], [3, 3]]],
    ['SELECT t.id, u.id FROM texts t JOIN texts u ON CAST(u.v AS CHAR(6)) = t.c ORDER BY 1, 2', [],
      [[1, 1], [2, 2], [3, 3]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE texts (id NUMBER, v VARCHAR2(10), n NUMBER, c CHAR(4))');
    try {
      for (const [id, v, n] of [[1, '010', 10], [2, '10', 10], [3, '11.5', 11.5]])
        await conn.execute('INSERT INTO texts VALUES (:1, :2, :3, :4)', [id, v, n, v]);
      for (const [sql, binds, expected] of cases) {
        await expectCase(conn, sql, binds, expected);
      }
      // A VARCHAR2 value that is no number, compared with a number.
      await conn.execute("INSERT INTO texts (id, v, n) VALUES (4, 'abc', 4)");
      await assert.rejects(conn.execute('SELECT id FROM texts WHERE v = 10'), { errorNum: 1722 });
      const r = await conn.execute(
        "DECLARE t VARCHAR2(5) := '010'; BEGIN :r := CASE WHEN t = 10 THEN 1 ELSE 0 END; END;",
        { r: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } });
      assert.deepStrictEqual(r.outBinds, { r: 1 });
    } finally {
      await conn.execute('DROP TABLE texts');
    }
  });
});

// Oracle's empty string is NULL, also where a function leaves nothing.
test('gives NULL where a function leaves no text', async () => {
  const cases = [
    ["SELECT CASE WHEN TRIM('  ') IS NULL THEN 'null' ELSE 'text' END FROM dual", [['null']]],
    ["SELECT LENGTH(TRIM('  ')), LENGTH(''), NVL(TRIM(' '), 'none') FROM dual", [[null, null, 'none']]],
    ["SELECT TRIM(LEADING '0' FROM '00120'), TRIM(TRAILING 'x' FROM 'axx'), " +
      "TRIM(BOTH 'a' FROM 'aba'), TRIM('a' FROM 'aaa'), TRIM(' x ') FROM dual", [['120', 'a', 'b', null, 'x']]],
    ["SELECT TRIM('ab' FROM 'x') FROM dual", 30001],
    ["SELECT LTRIM('xxa', 'x'), LTRIM('xx', 'x'), RTRIM('  '), RTRIM('ab  ') FROM dual",
      [['a', null, null, 'ab']]],
    ["SELECT REPLACE('aaa', 'a'), REPLACE('abc', 'b'), REPLACE('abc', NULL), REPLACE('abc', 'b', 'xy') " +
      'FROM dual', [[null, 'ac', 'abc', 'axyc']]],
    ["SELECT SUBSTR('abc', 5), LOWER(SUBSTR('a', 2)), CONCAT(TRIM(' '), TRIM(' ')), " +
      "TRIM(' ') || TRIM(' ') FROM dual", [[null, null, null, null]]],
    ['SELECT LENGTH(12.5), LENGTH(-.5) FROM dual', [[4, 3]]],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, expected] of cases) {
      await expectCase(conn, sql, [], expected);
    }
    // What is stored: NULL, not an empty string.
    await conn.execute("INSERT INTO people (id, name) VALUES (830, TRIM('   '))");
    await conn.execute("UPDATE people SET name = REPLACE('x', 'x') WHERE id = 830");
    assert.deepStrictEqual((await conn.execute(
      'SELECT COUNT(*) FROM people WHERE id = 830 AND name IS NULL')).rows, [[1]]);
    await conn.rollback();
  });
});

// A unique key of several columns refuses a second row with the same
// values where some (not all) of them are NULL; rows NULL in every key
// column may repeat (ORA-00001 as for any duplicate); the same for a unique
// index of several columns.
test('refuses a duplicate key of several columns with NULLs in it', async () => {
  const cases = [
    ['INSERT INTO pairs VALUES (1, NULL, NULL)', null],
    ['INSERT INTO pairs VALUES (1, NULL, NULL)', 1],
    ['INSERT INTO pairs VALUES (NULL, 2, NULL)', null],
    ['INSERT INTO pairs VALUES (NULL, 2, NULL)', 1],
    ['INSERT INTO pairs VALUES (NULL, NULL, NULL)', null],
    ['INSERT INTO pairs VALUES (NULL, NULL, NULL)', null],
    ['INSERT INTO pairs VALUES (1, 2, NULL)', null],
    ['INSERT INTO pairs VALUES (1, 2, NULL)', 1],
    ['INSERT INTO pairs VALUES (3, NULL, NULL)', null],
    ['UPDATE pairs SET a = 1 WHERE a = 3', 1],
    ['UPDATE pairs SET c = 9 WHERE a = 1 AND b IS NULL', null],
    ["INSERT INTO indexed2 VALUES (5, NULL, 'x')", null],
    ["INSERT INTO indexed2 VALUES (6, NULL, 'x')", 1],
    ['INSERT INTO indexed2 VALUES (7, NULL, NULL)', null],
    ['INSERT INTO indexed2 VALUES (8, NULL, NULL)', null],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE pairs (a NUMBER, b NUMBER, c VARCHAR2(5), ' +
      'CONSTRAINT pairs_ab UNIQUE (a, b))');
    await conn.execute('CREATE TABLE indexed2 (a NUMBER, b NUMBER, c VARCHAR2(5))');
    await conn.execute('CREATE UNIQUE INDEX indexed2_bc ON indexed2 (b, c)');
    try {
      for (const [sql, expected] of cases) {
        if (expected === null)
          await conn.execute(sql);
        else
          await assert.rejects(conn.execute(sql), { errorNum: expected }, sql);
      }
      assert.deepStrictEqual((await conn.execute('SELECT COUNT(*) FROM pairs')).rows, [[6]]);
      await conn.execute('DROP INDEX indexed2_bc');
      await conn.execute("INSERT INTO indexed2 VALUES (9, NULL, 'x')");
    } finally {
      await conn.execute('DROP TABLE pairs');
      await conn.execute('DROP TABLE indexed2');
    }
  });
});

// Numbers as Oracle has them: text converts to 39 significant digits (where
// arithmetic keeps all 40 a NUMBER may hold), POWER of an integer exponent is
// exact, TO_CHAR's models write group separators and signs, infinities go
// into BINARY_DOUBLE and BINARY_FLOAT, and a client's NUMBER bytes that are
// no number (node sends C4 00 00 00 00 for Infinity) are ORA-01722, the
// session staying usable.
test('converts, computes and writes numbers as Oracle does', async () => {
  const asText = { fetchTypeHandler: (m) => (m.dbType === oracledb.DB_TYPE_NUMBER ? { type: oracledb.STRING } : undefined) };
  const cases = [
    ['SELECT 1234567890123456789012345678901234567891 FROM dual', [],
      [['1234567890123456789012345678901234567890']]],
    ["SELECT TO_NUMBER('-1234567890123456789012345678901234567891') FROM dual", [],
      [['-1234567890123456789012345678901234567890']]],
    ['SELECT :1 + 0 FROM dual', ['1234567890123456789012345678901234567891'],
      [['1234567890123456789012345678901234567890']]],
    ['SELECT 12345678901234567890123456789012345678901 FROM dual', [],
      [['12345678901234567890123456789012345678900']]],
    ["SELECT TO_NUMBER('0.01234567890123456789012345678901234567891') FROM dual", [],
      [['.0123456789012345678901234567890123456789']]],
    ['SELECT 1234567890123456789012345678901234567890 + 1 FROM dual', [],
      [['1234567890123456789012345678901234567891']]],
    ['SELECT POWER(2, 100), POWER(-2, 3), POWER(10, -2), POWER(4, 0.5) FROM dual', [],
      [['1267650600228229401496703205376', '-8', '.01', '2']]],
    ['SELECT POWER(-2, 0.5) FROM dual', [], 1428],
    ["SELECT TO_CHAR(1234567.891, 'FM9,999,999.00'), TO_CHAR(1234567.891, '9,999,999.00'), " +
      "TO_CHAR(1234, '9,999,999'), TO_CHAR(-1234.5, '9G999D99') FROM dual", [],
      [['1,234,567.89', ' 1,234,567.89', '     1,234', '-1,234.50']]],
    ["SELECT TO_CHAR(12, 'S999'), TO_CHAR(-12, '999MI'), TO_CHAR(-12, '999PR'), " +
      "TO_CHAR(12, '$999.99'), TO_CHAR(123456, '999'), TO_CHAR(5, '099') FROM dual", [],
      [[' +12', ' 12-', ' <12>', '  $12.00', '####', ' 005']]],
    ['SELECT MOD(11, 4), MOD(-11, 4), MOD(11, 0), ABS(-2.5), SIGN(-3), CEIL(1.2), FLOOR(-1.2) FROM dual',
      [], [['3', '-3', '11', '2.5', '-1', '2', '-2']]],
  ];
  const bd = (v) => ({ val: v, type: oracledb.DB_TYPE_BINARY_DOUBLE });
  await withConnection(main, async (conn) => {
    for (const [sql, binds, expected] of cases) {
      await expectCase(conn, sql, binds, expected, asText);
    }
    await conn.execute('CREATE TABLE infs (n NUMBER, b BINARY_DOUBLE, f BINARY_FLOAT)');
    try {
      await conn.execute('INSERT INTO infs (b, f) SELECT :1, :2 FROM dual', [bd(Infinity), bd(-Infinity)]);
      assert.deepStrictEqual((await conn.execute('SELECT b, f, b * 2 FROM infs')).rows,
        [[Infinity, -Infinity, Infinity]]);
      const p = await conn.execute('DECLARE x BINARY_DOUBLE := :i; BEGIN :o := x; END;',
        { i: bd(-Infinity), o: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_BINARY_FLOAT } });
      assert.deepStrictEqual(p.outBinds, { o: -Infinity });
      await assert.rejects(conn.execute('INSERT INTO infs (n) SELECT :1 FROM dual', [bd(Infinity)]),
        { errorNum: 1426 });
      await assert.rejects(conn.execute('INSERT INTO infs (n) VALUES (:1)', [Infinity]), { errorNum: 1722 });
      assert.deepStrictEqual((await conn.execute('SELECT COUNT(*) FROM infs')).rows, [[1]]);
    } finally {
      await conn.execute('DROP TABLE infs');
    }
  });
});

// ROWNUM numbers the rows as they pass the WHERE, before grouping, DISTINCT,
// analytic functions and ORDER BY; a row that fails the condition takes no
// number, so ROWNUM = 2 and ROWNUM > 1 find no row (SQL Language Reference,
// "ROWNUM Pseudocolumn"). kinds holds ids 1 to 4.
test('numbers rows by ROWNUM as they pass the WHERE, before grouping and sorting', async () => {
  const cases = [
    ['SELECT COUNT(*) FROM kinds WHERE ROWNUM <= 3', [], [[3]]],
    ['SELECT MAX(id), MIN(id) FROM kinds WHERE ROWNUM < 3', [], [[2, 1]]],
    ['SELECT id FROM kinds WHERE ROWNUM = 2', [], []],
    ['SELECT id FROM kinds WHERE ROWNUM > 1', [], []],
    ['SELECT id FROM kinds WHERE ROWNUM >= 1 ORDER BY id', [], [[1], [2], [3], [4]]],
    ['SELECT id FROM kinds WHERE ROWNUM = 1', [], [[1]]],
    ['SELECT id FROM kinds WHERE ROWNUM <= 2 ORDER BY id DESC', [], [[2], [1]]],
    ['SELECT k.id FROM kinds k WHERE k.id > 1 AND ROWNUM <= 2 ORDER BY k.id DESC', [], [[3], [2]]],
    ['SELECT ROWNUM, id FROM kinds WHERE ROWNUM <= 3 ORDER BY id DESC', [], [[3, 3], [2, 2], [1, 1]]],
    ['SELECT id, COUNT(*) OVER () FROM kinds WHERE ROWNUM <= 2', [], [[1, 2], [2, 2]]],
    ['SELECT DISTINCT name FROM kinds WHERE ROWNUM <= 2', [], [['alpha']]],
    ['SELECT COUNT(*) FROM kinds a, kinds b WHERE a.id = b.id AND ROWNUM <= 2', [], [[2]]],
    ['SELECT COUNT(*) FROM (SELECT id FROM kinds WHERE id > 1) WHERE ROWNUM <= 2', [], [[2]]],
    ['SELECT COUNT(*) FROM dual WHERE ROWNUM <= 1', [], [[1]]],
    // The classic top-N: ROWNUM over an ordered subquery.
    ['SELECT id FROM (SELECT id FROM kinds ORDER BY id DESC) WHERE ROWNUM <= 2', [], [[4], [3]]],
    // Binds before and after the bound: each keeps its value.
    ['SELECT COUNT(*) FROM kinds WHERE id >= :a AND ROWNUM <= :n AND id <= :b', [1, 2, 4], [[2]]],
    ['SELECT id FROM kinds WHERE ROWNUM = :n AND id > :m', [1, 2], [[3]]],
    ['SELECT id FROM kinds WHERE ROWNUM = :n AND id > :m', [2, 2], []],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, binds, expected] of cases) {
      assert.deepStrictEqual((await conn.execute(sql, binds)).rows, expected, sql);
    }
  });
});

// A REF CURSOR whose select list has LOB columns: the client defines the
// LOB columns before its first fetch, and that call brings the first rows.
test('fetches a REF CURSOR with LOB columns from its first fetch on', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute(
      'BEGIN OPEN :rc FOR SELECT id, doc, pic FROM kinds WHERE id IN (1, 2, 4) ORDER BY id; END;',
      { rc: { dir: oracledb.BIND_OUT, type: oracledb.CURSOR } });
    const rs = r.outBinds.rc;
    const first = await rs.getRows(2);
    assert.deepStrictEqual(first.map((row) => row[0]), [1, 2]);
    assert.strictEqual(await first[0][1].getData(), 'first');
    assert.deepStrictEqual(await first[0][2].getData(), Buffer.from([0, 0xff, 0x10]));
    assert.strictEqual(first[1][1], null);
    const rest = await rs.getRows(10);
    assert.deepStrictEqual(rest.map((row) => row[0]), [4]);
    assert.strictEqual(await rest[0][1].getData(), 'fourth');
    await rs.close();
  });
});

// A fetch's next rows are made while the client reads the last ones, each
// cell compared with the row before it: those rows serve the next fetch of
// that cursor, and no other call in between. Values repeat across the
// fetches' edges, as the repeated cells are left out of a row.
test('fetches the same rows whatever comes between two fetches', async () => {
  await withConnection(main, async (conn) => {
    const query = "SELECT LEVEL AS n, TRUNC((LEVEL + 1) / 4) AS q, MOD(LEVEL, 4) AS m, 'same' AS s " +
      'FROM dual CONNECT BY LEVEL <= 20';
    const expected = Array.from({ length: 20 },
      (_, i) => [i + 1, Math.trunc((i + 2) / 4), (i + 1) % 4, 'same']);
    const rs = (await conn.execute(query, [],
      { resultSet: true, fetchArraySize: 3, prefetchRows: 3 })).resultSet;
    const got = await rs.getRows(3);
    got.push(...await rs.getRows(3));
    // Another call on the connection, then fetches in another number.
    assert.deepStrictEqual((await conn.execute(query)).rows, expected);
    got.push(...await rs.getRows(5));
    got.push(...await rs.getRows(100));
    assert.deepStrictEqual(got, expected);
    await rs.close();
  });
});

test('runs a PL/SQL block once per row of an array execution, with its OUT values', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.executeMany('BEGIN :o := :i * 10; END;',
      [{ i: 1 }, { i: 2 }, { i: 3 }, { i: 4 }, { i: 5 }],
      { bindDefs: { i: { type: oracledb.NUMBER }, o: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } } });
    assert.deepStrictEqual(r.outBinds, [{ o: 10 }, { o: 20 }, { o: 30 }, { o: 40 }, { o: 50 }]);
    // IN OUT values, and rows the block changes, per iteration.
    const t = await conn.executeMany(
      "BEGIN :t := :t || '!'; INSERT INTO people (id, name) VALUES (:id, :t); END;",
      [{ id: 801, t: 'a' }, { id: 802, t: 'b' }, { id: 803, t: 'c' }],
      { bindDefs: { id: { type: oracledb.NUMBER }, t: { dir: oracledb.BIND_INOUT, type: oracledb.STRING, maxSize: 5 } } });
    assert.deepStrictEqual(t.outBinds, [{ t: 'a!' }, { t: 'b!' }, { t: 'c!' }]);
    assert.deepStrictEqual((await conn.execute(
      'SELECT id, name FROM people WHERE id > 800 ORDER BY id')).rows, [[801, 'a!'], [802, 'b!'], [803, 'c!']]);
    await conn.rollback();
  });
});

test('keeps BINARY_DOUBLE NaN and infinities, also in OUT binds of RETURNING and PL/SQL', async () => {
  const bd = (v) => ({ val: v, type: oracledb.DB_TYPE_BINARY_DOUBLE });
  const bf = (v) => ({ val: v, type: oracledb.DB_TYPE_BINARY_FLOAT });
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE doubles (id NUMBER, d BINARY_DOUBLE, f BINARY_FLOAT)');
    const values = [NaN, Infinity, -Infinity, 1.5];
    for (const [i, v] of values.entries())
      await conn.execute('INSERT INTO doubles VALUES (:1, :2, :3)', [i, bd(v), bf(v)]);
    assert.deepStrictEqual((await conn.execute('SELECT d, f FROM doubles ORDER BY id')).rows,
      values.map((v) => [v, v]));
    const ret = await conn.execute("INSERT INTO doubles VALUES (9, 2.5, 'Inf') RETURNING d, f INTO :1, :2",
      [{ dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_BINARY_DOUBLE },
        { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_BINARY_FLOAT }]);
    assert.deepStrictEqual(ret.outBinds, [[2.5], [Infinity]]);
    for (const v of [NaN, -Infinity]) {
      const p = await conn.execute('BEGIN :o := :i; END;',
        { i: bd(v), o: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_BINARY_DOUBLE } });
      assert.deepStrictEqual(p.outBinds.o, v);
    }
    await conn.execute('DROP TABLE doubles');
  });
});

// The declared size of an OUT bind is its buffer: a longer value is
// PL/SQL's ORA-06502 ("character string buffer too small") and RETURNING's
// ORA-01406, which the client reports as NJS-016.
test('refuses OUT values longer than the bind declares', async () => {
  await withConnection(main, async (conn) => {
    const out = (maxSize, type = oracledb.STRING) => ({ dir: oracledb.BIND_OUT, type, maxSize });
    await assert.rejects(conn.execute("BEGIN :o := 'abcdef'; END;", { o: out(3) }),
      (e) => e.errorNum === 6502 && /character string buffer too small/.test(e.message));
    await assert.rejects(conn.execute("BEGIN :o := HEXTORAW('0A0B0C'); END;", { o: out(2, oracledb.BUFFER) }),
      { errorNum: 6502 });
    assert.deepStrictEqual((await conn.execute("BEGIN :o := 'abc'; END;", { o: out(3) })).outBinds, { o: 'abc' });
    await assert.rejects(conn.execute("UPDATE kinds SET name = name WHERE id = 1 RETURNING 'abcdef' INTO :o",
      { o: out(3) }), /NJS-016|ORA-01406/);
    await conn.rollback();
  });
});

test('writes DATE values as text by the session NLS_DATE_FORMAT', async () => {
  await withConnection(main, async (conn) => {
    const text = async () => (await conn.execute("SELECT 'on ' || DATE '2015-11-01', " +
      "CAST(born AS VARCHAR2(20)), TO_CHAR(born) FROM kinds WHERE id = 1")).rows;
    assert.deepStrictEqual(await text(), [['on 01-NOV-15', '31-JAN-24', '31-JAN-24']]);
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI'");
    assert.deepStrictEqual(await text(), [['on 2015-11-01 00:00', '2024-01-31 00:00', '2024-01-31 00:00']]);
    // Text stored into a DATE is read by the same format.
    await conn.execute("INSERT INTO people (id, born) VALUES (810, '2015-11-01 13:14')");
    assert.deepStrictEqual((await conn.execute('SELECT born FROM people WHERE id = 810')).rows,
      [[new Date('2015-11-01T13:14:00Z')]]);
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-RR'");
    await conn.rollback();
  });
});

// Dates and time stamps keep their type's precision and zone, and convert
// to and from text by the session's formats wherever Oracle converts them.
test('keeps time stamps in their precision and zone and converts dates as Oracle does', async () => {
  const cases = [
    // TIMESTAMP(3) rounds to three digits, FF writes the type's digits.
    ["SELECT TO_CHAR(t3, 'HH24:MI:SS.FF'), TO_CHAR(t3, 'FF2') FROM stamps WHERE id = 1", [],
      [['13:45:30.124', '12']]],
    ["SELECT TO_CHAR(TIMESTAMP '2024-03-15 13:45:30.5', 'SS.FF') FROM dual", [], [['30.500000000']]],
    ["SELECT TO_CHAR(CAST(TIMESTAMP '2024-03-15 23:59:59.9996' AS TIMESTAMP(3)), " +
      "'YYYY-MM-DD HH24:MI:SS.FF') FROM dual", [], [['2024-03-16 00:00:00.000']]],
    // WITH TIME ZONE keeps the zone it was given.
    ["SELECT TO_CHAR(tz, 'YYYY-MM-DD HH24:MI TZH:TZM') FROM stamps WHERE id = 1", [],
      [['2024-03-15 13:45 +05:30']]],
    ["SELECT id FROM stamps WHERE tz = TIMESTAMP '2024-03-15 08:15:30 +00:00'", [], [[1]]],
    ["SELECT TO_CHAR(TO_TIMESTAMP_TZ('2024-01-31 10:00 +01:00', 'YYYY-MM-DD HH24:MI TZH:TZM'), " +
      "'HH24:MI TZH:TZM') FROM dual", [], [['10:00 +01:00']]],
    // AT TIME ZONE: the same instant in another zone.
    ["SELECT TO_CHAR(tz AT TIME ZONE '-05:00', 'YYYY-MM-DD HH24:MI TZH:TZM') FROM stamps", [],
      [['2024-03-15 03:15 -05:00']]],
    ["SELECT TO_CHAR(TIMESTAMP '2024-03-15 10:00:00' AT TIME ZONE 'UTC', 'HH24:MI TZH:TZM') FROM dual", [],
      [['10:00 +00:00']]],
    ["SELECT TIMESTAMP '2024-03-15 10:00:00' AT TIME ZONE 'Mars/Base' FROM dual", [], 1882],
    // Text beside a DATE by NLS_DATE_FORMAT, in a literal and in a bind.
    ["SELECT id FROM stamps WHERE d = '01-NOV-15'", [], [[1]]],
    ['SELECT id FROM stamps WHERE d = :1', ['01-NOV-15'], [[1]]],
    ['SELECT id FROM stamps WHERE d = :1', ['02-NOV-15'], []],
    // The elements Oracle tries instead: MON for MONTH and back, YYYY for YY.
    ["SELECT TO_CHAR(TO_DATE('24 June 2003', 'dd Mon YYYY'), 'YYYY-MM-DD'), " +
      "TO_CHAR(TO_DATE('24 Jun 2003', 'dd Month YYYY'), 'YYYY-MM-DD'), " +
      "TO_CHAR(TO_DATE('24-06-2003', 'DD-MM-YY'), 'YYYY-MM-DD') FROM dual", [],
      [['2003-06-24', '2003-06-24', '2003-06-24']]],
    ["SELECT TO_DATE('24 Xyz 2003', 'dd Mon YYYY') FROM dual", [], 1843],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE stamps (id NUMBER, d DATE, t3 TIMESTAMP(3), ' +
      'tz TIMESTAMP WITH TIME ZONE)');
    try {
      await conn.execute("INSERT INTO stamps VALUES (1, DATE '2015-11-01', " +
        "TIMESTAMP '2024-03-15 13:45:30.1236', TIMESTAMP '2024-03-15 13:45:30 +05:30')");
      for (const [sql, binds, expected] of cases) {
        await expectCase(conn, sql, binds, expected);
      }
      // The client reads the instant of a zoned value.
      assert.deepStrictEqual((await conn.execute('SELECT tz FROM stamps')).rows,
        [[new Date('2024-03-15T08:15:30Z')]]);
      // A DATE into a text bind is text by NLS_DATE_FORMAT: RETURNING and a
      // block's OUT bind.
      const out = { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 40 };
      const ret = await conn.execute('UPDATE stamps SET id = 1 RETURNING d INTO :o', { o: out });
      assert.deepStrictEqual(ret.outBinds, { o: ['01-NOV-15'] });
      const blk = await conn.execute('BEGIN SELECT d INTO :o FROM stamps; END;', { o: out });
      assert.deepStrictEqual(blk.outBinds, { o: '01-NOV-15' });
    } finally {
      await conn.execute('DROP TABLE stamps');
    }
  });
});

// Intervals are values of their own types: literals, NUMTODSINTERVAL and
// NUMTOYMINTERVAL, datetime and interval arithmetic and interval columns come
// back as INTERVAL DAY TO SECOND (183) and YEAR TO MONTH (182); a CAST to
// CHAR(n) is a CHAR (96) padded to n.
test('answers interval literals, arithmetic and columns and CHAR casts with their Oracle types', async () => {
  const DS = 'INTERVAL DAY TO SECOND', YM = 'INTERVAL YEAR TO MONTH';
  const ds = (days, hours, minutes, seconds, fseconds = 0) => ({ days, hours, minutes, seconds, fseconds });
  const ym = (years, months) => ({ years, months });
  // Each case: SQL, then the types and rows Oracle returns, or its error.
  const cases = [
    // Literals of every unit, signed, with their precisions.
    ["SELECT INTERVAL '1 02:03:04.5' DAY TO SECOND, INTERVAL '2-3' YEAR TO MONTH FROM dual",
      [DS, YM], [[ds(1, 2, 3, 4, 500000000), ym(2, 3)]]],
    ["SELECT INTERVAL '5' DAY, INTERVAL '3' HOUR, INTERVAL '90' MINUTE, INTERVAL '4:05' MINUTE TO SECOND, " +
      "INTERVAL '7' YEAR, INTERVAL '14' MONTH FROM dual", [DS, DS, DS, DS, YM, YM],
    [[ds(5, 0, 0, 0), ds(0, 3, 0, 0), ds(0, 1, 30, 0), ds(0, 0, 4, 5), ym(7, 0), ym(1, 2)]]],
    ["SELECT INTERVAL '-1 02:00:00' DAY TO SECOND, INTERVAL '-2-3' YEAR TO MONTH FROM dual",
      [DS, YM], [[ds(-1, -2, 0, 0), ym(-2, -3)]]],
    ["SELECT INTERVAL '12.1234567' SECOND, INTERVAL '12.1234567' SECOND(2, 3), INTERVAL '100' DAY(3) FROM dual",
      [DS, DS, DS], [[ds(0, 0, 0, 12, 123457000), ds(0, 0, 0, 12, 123000000), ds(100, 0, 0, 0)]]],
    ["SELECT INTERVAL '100' DAY FROM dual", 1873],
    ["SELECT INTERVAL '1 25:00:00' DAY TO SECOND FROM dual", 1850],
    ["SELECT INTERVAL '2-13' YEAR TO MONTH FROM dual", 1843],
    ["SELECT INTERVAL '1:2' DAY TO SECOND FROM dual", 1867],
    ["SELECT INTERVAL '1' DAY(10) FROM dual", 30088],
    // Datetime +/- interval keeps the datetime's type; a TIMESTAMP minus a
    // datetime is a DAY TO SECOND.
    ["SELECT DATE '2024-01-01' + INTERVAL '1 12:00:00' DAY TO SECOND, INTERVAL '1' MONTH + DATE '2024-01-15' FROM dual",
      ['DATE', 'DATE'], [['2024-01-02T12:00:00.000Z', '2024-02-15T00:00:00.000Z']]],
    ["SELECT TIMESTAMP '2024-01-01 10:00:00' + INTERVAL '1 02:03:04.5' DAY TO SECOND, " +
      "TIMESTAMP '2024-03-01 00:00:00.25' - INTERVAL '0.5' SECOND FROM dual",
      ['TIMESTAMP', 'TIMESTAMP'], [['2024-01-02T12:03:04.500Z', '2024-02-29T23:59:59.750Z']]],
    ["SELECT TO_CHAR(TIMESTAMP '2024-01-01 23:00:00 +02:00' + INTERVAL '3' HOUR, 'YYYY-MM-DD HH24:MI TZH:TZM') FROM dual",
      ['VARCHAR2'], [['2024-01-02 02:00 +02:00']]],
    ["SELECT TIMESTAMP '2024-01-01 10:00:00' - TIMESTAMP '2023-12-31 09:29:59.5', " +
      "DATE '2024-01-02' - TIMESTAMP '2024-01-01 12:00:00 +02:00' FROM dual",
      [DS, DS], [[ds(1, 0, 30, 0, 500000000), ds(0, 14, 0, 0)]]],
    // Interval arithmetic and its refusals.
    ["SELECT INTERVAL '1 02:03:04.5' DAY TO SECOND + INTERVAL '5' DAY, INTERVAL '1' DAY * 1.5, " +
      "2 * INTERVAL '1:30' HOUR TO MINUTE, INTERVAL '1' DAY / 3, -INTERVAL '1' DAY FROM dual",
      [DS, DS, DS, DS, DS],
      [[ds(6, 2, 3, 4, 500000000), ds(1, 12, 0, 0), ds(0, 3, 0, 0), ds(0, 8, 0, 0), ds(-1, 0, 0, 0)]]],
    ["SELECT INTERVAL '1-6' YEAR TO MONTH - INTERVAL '8' MONTH, INTERVAL '1' YEAR * 1.5 FROM dual",
      [YM, YM], [[ym(0, 10), ym(1, 6)]]],
    ["SELECT CASE WHEN INTERVAL '9' MONTH < INTERVAL '10' MONTH AND INTERVAL '-1' DAY > INTERVAL '-2' DAY " +
      "AND INTERVAL '1-2' YEAR TO MONTH = NUMTOYMINTERVAL(14, 'MONTH') THEN 'ordered' END FROM dual",
    ['VARCHAR2'], [['ordered']]],
    ["SELECT INTERVAL '1' DAY + 1 FROM dual", 30081],
    ["SELECT INTERVAL '1' DAY + INTERVAL '1' MONTH FROM dual", 30081],
    // NUMTODSINTERVAL and NUMTOYMINTERVAL: any case of the unit.
    ["SELECT NUMTODSINTERVAL(1.5, 'DAY'), NUMTODSINTERVAL(90, 'minute'), NUMTODSINTERVAL(3600.25, 'SECOND'), " +
      "NUMTODSINTERVAL(-2, 'Hour') FROM dual", [DS, DS, DS, DS],
    [[ds(1, 12, 0, 0), ds(0, 1, 30, 0), ds(0, 1, 0, 0, 250000000), ds(0, -2, 0, 0)]]],
    ["SELECT NUMTOYMINTERVAL(14, 'MONTH'), NUMTOYMINTERVAL(1.5, 'year'), NUMTOYMINTERVAL(NULL, 'YEAR') FROM dual",
      [YM, YM, YM], [[ym(1, 2), ym(1, 6), null]]],
    ["SELECT NUMTODSINTERVAL(1, 'WEEK') FROM dual", 1760],
    ["SELECT NUMTOYMINTERVAL(1e9, 'YEAR') FROM dual", 1873],
    ["SELECT DATE '2024-01-31' + NUMTOYMINTERVAL(1, 'MONTH') FROM dual", 1839],
    // EXTRACT of the fields an interval has, signed as the interval.
    ["SELECT EXTRACT(DAY FROM INTERVAL '-1 02:03:04.5' DAY TO SECOND), " +
      "EXTRACT(HOUR FROM INTERVAL '-1 02:03:04.5' DAY TO SECOND), " +
      "EXTRACT(MINUTE FROM INTERVAL '1 02:03:04.5' DAY TO SECOND), " +
      "EXTRACT(SECOND FROM INTERVAL '-1 02:03:04.5' DAY TO SECOND), " +
      "EXTRACT(YEAR FROM INTERVAL '2-3' YEAR TO MONTH), EXTRACT(MONTH FROM INTERVAL '-2-3' YEAR TO MONTH) FROM dual",
      ['NUMBER', 'NUMBER', 'NUMBER', 'NUMBER', 'NUMBER', 'NUMBER'], [[-1, -2, 3, -4.5, 2, -3]]],
    ["SELECT EXTRACT(YEAR FROM INTERVAL '1' DAY) FROM dual", 30076],
    ["SELECT EXTRACT(SECOND FROM INTERVAL '1' MONTH) FROM dual", 30076],
    // Intervals as text: as Oracle writes the default precisions.
    ["SELECT TO_CHAR(INTERVAL '1 02:03:04.5' DAY TO SECOND), 'x' || INTERVAL '2-3' YEAR TO MONTH FROM dual",
      ['VARCHAR2', 'VARCHAR2'], [['+01 02:03:04.500000', 'x+02-03']]],
    // TO_CHAR ignores a model for an interval.
    ["SELECT TO_CHAR(INTERVAL '1 02:03:04.5' DAY TO SECOND, 'DD HH24'), " +
      "TO_CHAR(INTERVAL '2-3' YEAR TO MONTH, '999') FROM dual",
    ['VARCHAR2', 'VARCHAR2'], [['+01 02:03:04.500000', '+02-03']]],
    // CAST to CHAR(n): a CHAR padded to n; to an interval type.
    ["SELECT CAST('ab' AS CHAR(5)), CAST(12 AS CHAR(4)), CAST('ab' AS VARCHAR2(5)) FROM dual",
      ['CHAR', 'CHAR', 'VARCHAR2'], [['ab   ', '12  ', 'ab']]],
    // To the national types: their lengths in characters, NCHAR padded.
    ["SELECT CAST('é€' AS NCHAR(4)), CAST('é€' AS NVARCHAR2(4)) v FROM dual",
      ['NCHAR', 'NVARCHAR2'], [['é€  ', 'é€']]],
    // CHAR(n CHAR) pads to n characters too, of the database character set.
    ["SELECT CAST('é€' AS CHAR(4 CHAR)), CAST('é' AS CHAR(3 BYTE)) FROM dual",
      ['CHAR', 'CHAR'], [['é€  ', 'é ']]],
    // A text literal is a CHAR of its length in bytes; a UNION's branches
    // pad to the longest; text made of literals is a VARCHAR2.
    ["SELECT 'abc', 'it''s' AS q, 'x' || 'y', 'é' FROM dual",
      ['CHAR', 'CHAR', 'VARCHAR2', 'CHAR'], [['abc', "it's", 'xy', 'é']]],
    ["SELECT 'a' FROM dual UNION ALL SELECT 'bcd' FROM dual", ['CHAR'], [['a  '], ['bcd']]],
    // A national literal is an NCHAR of its length in characters.
    ["SELECT N'abc', N'h€llo' x FROM dual", ['NCHAR', 'NCHAR'], [['abc', 'h€llo']]],
    ["SELECT N'a' FROM dual UNION ALL SELECT N'bcd' FROM dual", ['NCHAR'], [['a  '], ['bcd']]],
    // So are they read through a subquery, by name, * or q.*, at any depth.
    ["SELECT x, s.*, n FROM (SELECT 'abc' x, N'é€' n, CAST('a' AS NCHAR(2)) c FROM dual) s",
      ['CHAR', 'CHAR', 'NCHAR', 'NCHAR', 'NCHAR'], [['abc', 'abc', 'é€', 'a ', 'é€']]],
    ["SELECT * FROM (SELECT * FROM (SELECT 'abc' x, 'x' || 'y' v FROM dual))",
      ['CHAR', 'VARCHAR2'], [['abc', 'xy']]],
    ["SELECT * FROM (SELECT 'a' x FROM dual UNION ALL SELECT 'bcd' FROM dual)", ['CHAR'], [['a  '], ['bcd']]],
    ["SELECT CAST('1 02:00:00' AS INTERVAL DAY TO SECOND), CAST('3-4' AS INTERVAL YEAR TO MONTH) FROM dual",
      [DS, YM], [[ds(1, 2, 0, 0), ym(3, 4)]]],
    ["SELECT CAST(5 AS INTERVAL DAY TO SECOND) FROM dual", 932],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, types, rows] of cases) {
      if (typeof types === 'number') {
        await assert.rejects(conn.execute(sql), { errorNum: types }, sql);
        continue;
      }
      const r = await conn.execute(sql);
      assert.deepStrictEqual(r.metaData.map((m) => m.dbTypeName), types, sql);
      assert.deepStrictEqual(JSON.parse(JSON.stringify(r.rows)), rows, sql);
    }
    // Interval columns keep their precisions: the fraction rounded, text
    // converted, numbers and too many days refused; they order, compare,
    // sum and bind as intervals.
    await conn.execute('CREATE TABLE spans (id NUMBER, ym INTERVAL YEAR(3) TO MONTH, ' +
      'ds INTERVAL DAY(3) TO SECOND(2))');
    try {
      await conn.execute("INSERT INTO spans VALUES (1, INTERVAL '2-3' YEAR TO MONTH, " +
        "INTERVAL '1 02:03:04.567' DAY TO SECOND)");
      await conn.execute("INSERT INTO spans VALUES (2, NUMTOYMINTERVAL(-5, 'MONTH'), NUMTODSINTERVAL(100.25, 'HOUR'))");
      await conn.execute("INSERT INTO spans VALUES (3, '1-6', '2 03:00:00')");
      await assert.rejects(conn.execute('INSERT INTO spans VALUES (4, NULL, 7)'), { errorNum: 932 });
      await assert.rejects(conn.execute("INSERT INTO spans VALUES (4, NULL, NUMTODSINTERVAL(1000, 'DAY'))"),
        { errorNum: 1873 });
      await assert.rejects(conn.execute("INSERT INTO spans VALUES (4, INTERVAL '1' DAY, NULL)"), { errorNum: 932 });
      const all = await conn.execute('SELECT id, ym, ds FROM spans ORDER BY ds');
      assert.deepStrictEqual(all.metaData.map((m) => m.dbTypeName), ['NUMBER', YM, DS]);
      assert.deepStrictEqual(JSON.parse(JSON.stringify(all.rows)), [
        [1, ym(2, 3), ds(1, 2, 3, 4, 570000000)], [3, ym(1, 6), ds(2, 3, 0, 0)], [2, ym(0, -5), ds(4, 4, 15, 0)]]);
      assert.deepStrictEqual((await conn.execute(
        "SELECT id FROM spans WHERE ds > INTERVAL '2' DAY AND ym < INTERVAL '2' YEAR ORDER BY id")).rows, [[2], [3]]);
      const sums = await conn.execute('SELECT SUM(ds), MAX(ds), SUM(ym) FROM spans');
      assert.deepStrictEqual(sums.metaData.map((m) => m.dbTypeName), [DS, DS, YM]);
      assert.deepStrictEqual(JSON.parse(JSON.stringify(sums.rows)),
        [[ds(7, 9, 18, 4, 570000000), ds(4, 4, 15, 0), ym(3, 4)]]);
      // Their text carries the column's precisions, DAY(3) TO SECOND(2) and
      // YEAR(3), wherever it is made: TO_CHAR, ||, CAST, a VARCHAR2 column,
      // a string bind of RETURNING or of a block, a PL/SQL VARCHAR2.
      const text = { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 30 };
      const texts = [
        ["SELECT TO_CHAR(ds), ym || '', CAST(ds AS VARCHAR2(20)), TO_CHAR(ym) FROM spans WHERE id < 3 ORDER BY id",
          [], [['+001 02:03:04.57', '+002-03', '+001 02:03:04.57', '+002-03'],
            ['+004 04:15:00.00', '-000-05', '+004 04:15:00.00', '-000-05']]],
        ['UPDATE spans SET id = id WHERE id = 3 RETURNING ds, ym INTO :a, :b', { a: text, b: text },
          { a: ['+002 03:00:00.00'], b: ['+001-06'] }],
        ['BEGIN SELECT ds, ym INTO :a, :b FROM spans WHERE id = 2; END;', { a: text, b: text },
          { a: '+004 04:15:00.00', b: '-000-05' }],
        ['DECLARE v VARCHAR2(30); BEGIN SELECT ds INTO v FROM spans WHERE id = 1; :a := v; END;', { a: text },
          { a: '+001 02:03:04.57' }],
      ];
      for (const [sql, binds, expected] of texts) {
        const r = await conn.execute(sql, binds);
        assert.deepStrictEqual(r.rows || r.outBinds, expected, sql);
      }
      // Into a VARCHAR2 and an interval column of the default precisions,
      // which equal the same intervals of others, also in a join.
      await conn.execute('CREATE TABLE span_copies (t VARCHAR2(30), ds INTERVAL DAY TO SECOND)');
      try {
        await conn.execute('INSERT INTO span_copies SELECT ds, ds FROM spans');
        assert.deepStrictEqual((await conn.execute('SELECT t, TO_CHAR(ds) FROM span_copies ORDER BY ds')).rows,
          [['+001 02:03:04.57', '+01 02:03:04.570000'], ['+002 03:00:00.00', '+02 03:00:00.000000'],
            ['+004 04:15:00.00', '+04 04:15:00.000000']]);
        assert.deepStrictEqual((await conn.execute('SELECT s.id FROM spans s JOIN span_copies c ON c.ds = s.ds ' +
          "WHERE s.ds IN (SELECT ds FROM span_copies) AND c.ds = INTERVAL '2 3' DAY TO HOUR ORDER BY s.id")).rows,
        [[3]]);
        assert.deepStrictEqual((await conn.execute('SELECT COUNT(*) FROM spans s, span_copies c ' +
          'WHERE s.ds = c.ds')).rows, [[3]]);
      } finally {
        await conn.execute('DROP TABLE span_copies');
      }
      const bound = await conn.execute('SELECT id FROM spans WHERE ds = :1 + INTERVAL \'1\' DAY', [
        { val: new oracledb.IntervalDS({ days: 1, hours: 3 }), type: oracledb.DB_TYPE_INTERVAL_DS }]);
      assert.deepStrictEqual(bound.rows, [[3]]);
      // Interval binds in and out of a block.
      const outs = await conn.execute("BEGIN :a := INTERVAL '1 02:00:00.25' DAY TO SECOND; " +
        "  :b := NUMTOYMINTERVAL(14, 'MONTH'); :c := :d + INTERVAL '1' HOUR; END;", {
        a: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_INTERVAL_DS },
        b: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_INTERVAL_YM },
        c: { dir: oracledb.BIND_OUT, type: oracledb.DB_TYPE_INTERVAL_DS },
        d: { val: new oracledb.IntervalDS({ hours: 2 }), type: oracledb.DB_TYPE_INTERVAL_DS } });
      assert.deepStrictEqual(JSON.parse(JSON.stringify(outs.outBinds)),
        { a: ds(1, 2, 0, 0, 250000000), b: ym(1, 2), c: ds(0, 3, 0, 0) });
      // A PL/SQL variable of an interval type stores into a column.
      await conn.execute("DECLARE v INTERVAL DAY TO SECOND; BEGIN v := INTERVAL '1 00:00:01' DAY TO SECOND; " +
        'INSERT INTO spans VALUES (5, NULL, v); END;');
      assert.deepStrictEqual(JSON.parse(JSON.stringify(
        (await conn.execute('SELECT ds FROM spans WHERE id = 5')).rows)), [[ds(1, 0, 0, 1)]]);
      // CHAR columns stay CHAR through a subquery and a CAST.
      const chars = await conn.execute("SELECT c, CAST(id AS CHAR(3)) FROM (SELECT code c, 7 id FROM codes WHERE code = 'ab')");
      assert.deepStrictEqual(chars.metaData.map((m) => m.dbTypeName), ['CHAR', 'CHAR']);
      assert.deepStrictEqual(chars.rows, [['ab  ', '7  ']]);
    } finally {
      await conn.execute('DROP TABLE spans');
    }
  });
});

// A PL/SQL variable keeps what its declared type keeps: each value assigned
// is converted, padded, rounded or refused as Oracle does.
test('converts values assigned to PL/SQL variables to their declared types', async () => {
  const cases = [
    ["DECLARE v VARCHAR2(3); BEGIN v := 'abcdef'; :r := v; END;", 6502],
    ["DECLARE v VARCHAR2(3) := 'abcdef'; BEGIN :r := v; END;", 6502],
    ["DECLARE v VARCHAR2(2); BEGIN SELECT 'abc' INTO v FROM dual; :r := v; END;", 6502],
    ["DECLARE v VARCHAR2(3) := 'abc'; BEGIN :r := v; END;", 'abc'],
    ["DECLARE v VARCHAR2(3 CHAR) := 'äöü'; BEGIN :r := v; END;", 'äöü'],
    ["DECLARE v VARCHAR2(3) := 'äö'; BEGIN :r := v; END;", 6502],
    ['DECLARE v VARCHAR2(4) := 12.5; BEGIN :r := v; END;', '12.5'],
    ["DECLARE c CHAR(5) := 'ab'; BEGIN :r := c || '|'; END;", 'ab   |'],
    ["DECLARE c CHAR; BEGIN c := 'x'; :r := c || '|'; END;", 'x|'],
    ["DECLARE c CHAR(2); BEGIN c := 'abc'; :r := c; END;", 6502],
    ['DECLARE i PLS_INTEGER := 3.5; BEGIN :r := i; END;', '4'],
    ['DECLARE i PLS_INTEGER; BEGIN i := -3.5; :r := i; END;', '-4'],
    ['DECLARE i BINARY_INTEGER := 7 / 2; BEGIN :r := i; END;', '4'],
    ['DECLARE i PLS_INTEGER := 2147483647; BEGIN :r := i; END;', '2147483647'],
    ['DECLARE i PLS_INTEGER := 2147483648; BEGIN :r := i; END;', 1426],
    ["DECLARE i PLS_INTEGER; BEGIN i := 'x'; :r := i; END;", 6502],
    ['DECLARE p POSITIVE := 0; BEGIN :r := p; END;', 6502],
    ['DECLARE i INTEGER := 2.5; BEGIN :r := i; END;', '3'],
    ['DECLARE n NUMBER(5,2) := 3.14159; BEGIN :r := n; END;', '3.14'],
    ['DECLARE n NUMBER(3); BEGIN n := 1234; :r := n; END;', 6502],
    ["DECLARE n NUMBER(4,1); BEGIN SELECT '12.34' INTO n FROM dual; :r := n; END;", '12.3'],
  ];
  await withConnection(main, async (conn) => {
    for (const [block, expected] of cases) {
      const run = conn.execute(block, { r: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 20 } });
      if (typeof expected === 'number')
        await assert.rejects(run, { errorNum: expected }, block);
      else
        assert.deepStrictEqual((await run).outBinds, { r: expected }, block);
    }
  });
});

// Forms the server used to refuse or answer otherwise than Oracle.
// A block's statements and a client's are translated and prepared once and
// kept: what they store must be what the statement as written stores, and
// a change of the schema must be seen by the next run.
test('runs kept statements and blocks as written, and again after the schema changes', async () => {
  await withConnection(main, async (conn) => {
    const q = async (sql) => (await conn.execute(sql)).rows;
    await conn.execute('CREATE TABLE kept10 (id NUMBER(5), n NUMBER(5,2), s VARCHAR2(5), c CHAR(3), ' +
      'd DATE, r RAW(4))');
    const values = "(1, '12.345', 42, 'ab', '31-JAN-24', '0A0B')";
    await conn.execute(`INSERT INTO kept10 VALUES ${values}`);
    // The same literals inside a block go as binds (one text for the block's
    // INSERTs of generated rows): the row stored is the same.
    await conn.execute(`BEGIN INSERT INTO kept10 VALUES ${values.replace('(1,', '(2,')}; END;`);
    await conn.execute("BEGIN INSERT INTO kept10 (id, s) VALUES (3, 'it''s'); " +
      "INSERT INTO kept10 (id, n, s) VALUES (4, 2 * -3, 'a' || 'b'); END;");
    await assert.rejects(conn.execute("BEGIN INSERT INTO kept10 (id, s) VALUES (5, 'abcdef'); END;"),
      { errorNum: 12899 });
    await assert.rejects(conn.execute("BEGIN INSERT INTO kept10 (id, n) VALUES (5, 'x'); END;"),
      { errorNum: 1722 });
    const rows = await q("SELECT id, n, s, c || '|', TO_CHAR(d, 'YYYY-MM-DD'), RAWTOHEX(r) " +
      'FROM kept10 ORDER BY id');
    assert.deepStrictEqual(rows, [
      [1, 12.35, '42', 'ab |', '2024-01-31', '0A0B'],
      [2, 12.35, '42', 'ab |', '2024-01-31', '0A0B'],
      [3, null, "it's", '|', null, null],
      [4, -6, 'ab', '|', null, null]]);
    // The block's names among the literals and comments of its DML: a
    // collection's element and method, a record's field, SQL%ROWCOUNT, and a
    // variable named as a column (the column is meant).
    await conn.execute(`DECLARE TYPE t_n IS TABLE OF NUMBER; ns t_n := t_n(7, 8);
        r kept10%ROWTYPE; id NUMBER := 1;
      BEGIN
        r.s := 'rec';
        INSERT INTO kept10 (id, n, s) VALUES (ns(2), /* the count */ ns.COUNT * 10, r.s);
        UPDATE kept10 SET s = s||SQL%ROWCOUNT, c = 'ok' WHERE id = ns(2);
      END;`);
    assert.deepStrictEqual(await q("SELECT id, n, s, c || '|' FROM kept10 WHERE id > 4"),
      [[8, 20, 'rec1', 'ok |']]);
    // The same statement and block after the table changed: the kept
    // translations and prepared statements are not used for the new table.
    const block = "BEGIN INSERT INTO kept10 (id) VALUES (6); UPDATE kept10 SET s = 'u' WHERE id = 6; END;";
    await conn.execute(block);
    // (Each query differs from the last in its text: a client re-executes
    // its own cursor of a text without describing it again.)
    assert.deepStrictEqual((await conn.execute('SELECT * FROM kept10 WHERE id = 6')).metaData.length, 6);
    await conn.execute('DROP TABLE kept10');
    await conn.execute('CREATE TABLE kept10 (id NUMBER(5), s VARCHAR2(5), extra VARCHAR2(5) DEFAULT \'e\')');
    await conn.execute(block);
    assert.deepStrictEqual(await q('SELECT * FROM kept10 WHERE id >= 6'), [[6, 'u', 'e']]);
    await conn.execute('ALTER TABLE kept10 ADD (more NUMBER DEFAULT 7)');
    await conn.execute(block);
    assert.deepStrictEqual(await q('SELECT * FROM kept10 WHERE id <= 6'), [[6, 'u', 'e', 7], [6, 'u', 'e', 7]]);
    await conn.execute('DROP TABLE kept10');
  });
});

// A block's UPDATE and DELETE send literals compared with or added to a
// value as binds (one text for statements that differ in their values):
// each statement must change the rows and fail as the same statement sent
// alone does, whatever the literal's type in that place.
test('runs a block\'s UPDATEs and DELETEs with literals as the statements sent alone', async () => {
  const cases = [
    'UPDATE #t SET n = n + 1, s = s || \'x\' WHERE id = 1',
    // The same places with literals of another type, and text read as a
    // number, a date by NLS_DATE_FORMAT, CHAR blank-padded, '' as NULL.
    "UPDATE #t SET n = '2.5' WHERE id = '010'",
    "UPDATE #t SET n = 7 WHERE d = '31-JAN-24'",
    "UPDATE #t SET s = 'c' WHERE c = 'ab'",
    "UPDATE #t SET s = 'e' WHERE s = ''",
    // Text beside a number is a number, beside text it is text.
    "UPDATE #t SET n = 0 WHERE s > 10 OR s = 'x'",
    "UPDATE #t SET n = 0 WHERE s > '10' OR s = 7",
    'UPDATE #t SET n = -3 * 2 - -1 WHERE id <> 1 AND id <= 2',
    'UPDATE #t SET n = n / 4 WHERE id != 2 AND n > 0',
    'UPDATE #t SET n = 123456789012345678 WHERE id = 3',
    "UPDATE #t SET s = 'abcdef' WHERE id = 1",
    "UPDATE #t SET n = 'x' WHERE id = 1",
    "UPDATE #t SET s = 'r' WHERE ROWNUM = 1",
    'DELETE FROM #t WHERE id = 1 + 1',
    "DELETE FROM #t WHERE s = '9'",
  ];
  await withConnection(main, async (conn) => {
    const create = '(id NUMBER(5), n NUMBER(20,2), s VARCHAR2(5), c CHAR(3), d DATE)';
    await conn.execute(`CREATE TABLE lit_alone ${create}`);
    await conn.execute(`CREATE TABLE lit_block ${create}`);
    for (const sql of cases) {
      const outcomes = [];
      for (const [table, text] of [['lit_alone', sql], ['lit_block', `BEGIN ${sql}; END;`]]) {
        await conn.execute(`DELETE FROM ${table}`);
        await conn.execute(`INSERT INTO ${table} VALUES (10, 1, '12', 'ab', DATE '2024-01-31')`);
        await conn.execute(`INSERT INTO ${table} VALUES (1, 2, '9', 'xy', NULL)`);
        await conn.execute(`INSERT INTO ${table} VALUES (2, 3, NULL, NULL, NULL)`);
        await conn.execute(`INSERT INTO ${table} VALUES (3, 4, '100', 'z', NULL)`);
        let error = null;
        try {
          await conn.execute(text.replace('#t', table));
        } catch (e) {
          error = e.errorNum;
        }
        const rows = (await conn.execute(`SELECT id, TO_CHAR(n), s, c || '|', d FROM ${table} ORDER BY id`)).rows;
        outcomes.push({ error, rows });
      }
      assert.deepStrictEqual(outcomes[1], outcomes[0], sql);
    }
    await conn.execute('DROP TABLE lit_alone');
    await conn.execute('DROP TABLE lit_block');
  });
});

// A statement of a block that fails leaves nothing of itself, even when it
// failed at a later row of several, while the statements before it keep
// theirs: the block's handler goes on from there.
test('undoes a failed statement of a block, and only it, before the handler runs', async () => {
  const cases = [
    // [failing statement, SQLCODE]
    ["INSERT INTO undo_rows VALUES (1, 1, 'x')", -1],
    ["INSERT INTO undo_rows VALUES (5, 100, 'x')", -2290],
    ["INSERT INTO undo_rows VALUES (5, 1, 'long')", -12899],
    ["INSERT INTO undo_rows SELECT id + 10, n, s FROM undo_rows UNION ALL SELECT 1, 1, 'z' FROM dual", -1],
    ['UPDATE undo_rows SET n = n + 50', -2290],
    ["UPDATE undo_rows SET s = s || 'x'", -12899],
    ['UPDATE undo_rows SET n = 0, id = 1 WHERE id = 3', -1],
    ['DELETE FROM undo_rows WHERE 1 / (3 - id) > 0', -1476],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE undo_rows (id NUMBER(5) PRIMARY KEY, n NUMBER(5) CHECK (n < 100), s VARCHAR2(3))');
    for (const [sql, code] of cases) {
      await conn.execute('DELETE FROM undo_rows');
      await conn.execute("INSERT INTO undo_rows VALUES (1, 10, 'a')");
      await conn.execute("INSERT INTO undo_rows VALUES (2, 20, 'bb')");
      await conn.execute("INSERT INTO undo_rows VALUES (3, 90, 'ccc')");
      const r = await conn.execute(`BEGIN
          INSERT INTO undo_rows VALUES (4, 40, 'd');
          ${sql};
          :code := 0;
        EXCEPTION WHEN OTHERS THEN
          :code := SQLCODE;
          SELECT count(*) INTO :seen FROM undo_rows;
        END;`, { code: outNumber, seen: outNumber });
      assert.deepStrictEqual(r.outBinds, { code, seen: 4 }, sql);
      assert.deepStrictEqual((await conn.execute('SELECT id, n, s FROM undo_rows ORDER BY id')).rows,
        [[1, 10, 'a'], [2, 20, 'bb'], [3, 90, 'ccc'], [4, 40, 'd']], sql);
    }
    await conn.execute('DROP TABLE undo_rows');
  });
});

test('answers GREATEST, LEAST, TRANSLATE and drops of missing objects as Oracle does', async () => {
  const cases = [
    // The first argument's type decides: numbers beside a number, text
    // beside text, dates beside a date; NULL when any argument is.
    ["SELECT GREATEST(1, 3, 2), LEAST('b', 'a', 'c'), GREATEST(1, NULL), GREATEST('10', 9), " +
      "GREATEST(9, '10'), LEAST(2, '1.5') FROM dual", [[3, 'a', null, '9', 10, 1.5]]],
    ['SELECT TO_CHAR(GREATEST(12345678901234567890123456789, 12345678901234567890123456788)), ' +
      'TO_CHAR(LEAST(-9223372036854775808, -9223372036854775809)) FROM dual',
    [['12345678901234567890123456789', '-9223372036854775809']]],
    ["SELECT GREATEST(DATE '2024-01-01', '05-JAN-24') FROM dual", [[new Date('2024-01-05T00:00:00Z')]]],
    ["SELECT GREATEST(1, 'x') FROM dual", 1722],
    ["SELECT TRANSLATE('abcabc', 'ab', 'x'), TRANSLATE('äbc', 'ä', 'a'), TRANSLATE('aa', 'a', 'a'), " +
      "TRANSLATE('aa', 'a', ''), TRANSLATE('abc', 'x', NULL) FROM dual", [['xcxc', 'abc', 'aa', null, null]]],
    // A drop of what does not exist fails, so drop-if-exists blocks work.
    ['DROP VIEW no_such_view', 942],
    ['DROP SEQUENCE no_such_sequence', 2289],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, expected] of cases) {
      await expectCase(conn, sql, [], expected);
    }
    await conn.execute('BEGIN EXECUTE IMMEDIATE \'DROP VIEW no_such_view\'; ' +
      'EXCEPTION WHEN OTHERS THEN IF SQLCODE != -942 THEN RAISE; END IF; END;');
    // MERGE's INSERT may name its columns with the target's alias.
    await conn.execute('CREATE TABLE merged9 (id NUMBER, v VARCHAR2(5))');
    try {
      await conn.execute('MERGE INTO merged9 x USING (SELECT 9 id FROM dual) s ON (x.id = s.id) ' +
        "WHEN NOT MATCHED THEN INSERT (x.id, x.v) VALUES (s.id, 'm')");
      assert.deepStrictEqual((await conn.execute('SELECT id, v FROM merged9')).rows, [[9, 'm']]);
    } finally {
      await conn.execute('DROP TABLE merged9');
    }
    // Stored code created and dropped by EXECUTE IMMEDIATE inside a block.
    await conn.execute("BEGIN EXECUTE IMMEDIATE 'CREATE OR REPLACE FUNCTION twice9 (n NUMBER) " +
      "RETURN NUMBER AS BEGIN RETURN n * 2; END;'; END;");
    assert.deepStrictEqual((await conn.execute('SELECT twice9(21) FROM dual')).rows, [[42]]);
    await conn.execute("BEGIN EXECUTE IMMEDIATE 'DROP FUNCTION twice9'; END;");
    await assert.rejects(conn.execute('SELECT twice9(21) FROM dual'), { errorNum: 904 });
  });
});

test('shows the type and bytes a bind came with in DUMP', async () => {
  await withConnection(main, async (conn) => {
    const at = new Date('2024-01-31T10:00:00Z');
    const r = await conn.execute('SELECT DUMP(:1), DUMP(:2), DUMP(:3), DUMP(:4), DUMP(:5), DUMP(:6), ' +
      'DUMP(:7), DUMP(:8), DUMP(:9) FROM dual', [
      { val: 'ab', type: oracledb.DB_TYPE_CHAR }, { val: 'ab', type: oracledb.DB_TYPE_NCHAR },
      { val: 'ab', type: oracledb.DB_TYPE_VARCHAR }, { val: 'ab', type: oracledb.DB_TYPE_NVARCHAR },
      { val: at, type: oracledb.DB_TYPE_DATE }, { val: at, type: oracledb.DB_TYPE_TIMESTAMP },
      { val: 1.5, type: oracledb.DB_TYPE_BINARY_FLOAT }, { val: 1.5, type: oracledb.DB_TYPE_BINARY_DOUBLE },
      { val: 1.5, type: oracledb.DB_TYPE_NUMBER }]);
    assert.deepStrictEqual(r.rows[0], ['Typ=96 Len=2: 97,98', 'Typ=96 Len=4: 0,97,0,98',
      'Typ=1 Len=2: 97,98', 'Typ=1 Len=4: 0,97,0,98', 'Typ=12 Len=7: 120,124,1,31,11,1,1',
      'Typ=180 Len=7: 120,124,1,31,11,1,1', 'Typ=100 Len=4: 191,192,0,0',
      'Typ=101 Len=8: 191,248,0,0,0,0,0,0', 'Typ=2 Len=3: 193,2,51']);
  });
});

// Oracle converts a bind to its column's type, and refuses what does not
// convert: text that is no number (ORA-01722) or no hex (ORA-01465), bytes
// where a number or date goes (ORA-00932).
test('refuses binds that do not convert to their column types, with Oracle\'s numbers', async () => {
  const bytes = Buffer.from([1, 2]);
  const cases = [
    ['INSERT INTO wrongs (f) VALUES (:1)', ['abc'], 1722],
    ['INSERT INTO wrongs (d) VALUES (:1)', ['1.5x'], 1722],
    ['INSERT INTO wrongs (r) VALUES (:1)', ['zz'], 1465],
    ['INSERT INTO wrongs (b) VALUES (:1)', ['zz'], 1465],
    ['INSERT INTO wrongs (n) VALUES (:1)', [bytes], 932],
    ['INSERT INTO wrongs (dt) VALUES (:1)', [bytes], 932],
    ['INSERT INTO wrongs (ts) VALUES (:1)', [bytes], 932],
    ['INSERT INTO wrongs (dt) VALUES (:1)', [5], 932],
    ['UPDATE wrongs SET n = :1', ['1,5'], 1722],
    ['UPDATE wrongs SET dt = :1', ['garbage'], 1858],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE wrongs (n NUMBER, f BINARY_FLOAT, d BINARY_DOUBLE, r RAW(4), ' +
      'b BLOB, dt DATE, ts TIMESTAMP, c CLOB)');
    await conn.execute('INSERT INTO wrongs (n) VALUES (1)');
    for (const [sql, binds, number] of cases)
      await assert.rejects(conn.execute(sql, binds), { errorNum: number }, `${sql} ${binds}`);
    // Values that do not convert to the type of an OUT bind: of RETURNING
    // (ORA-00932) and of a block (PLS-00382 in ORA-06550).
    const out = (type) => ({ dir: oracledb.BIND_OUT, type });
    const outs = [
      ["UPDATE wrongs SET r = HEXTORAW('0A0B') RETURNING r INTO :o", oracledb.NUMBER, 932],
      ["UPDATE wrongs SET r = HEXTORAW('0A0B') RETURNING r INTO :o", oracledb.DB_TYPE_DATE, 932],
      ["UPDATE wrongs SET r = HEXTORAW('0A0B') RETURNING r INTO :o", oracledb.DB_TYPE_TIMESTAMP, 932],
      ["UPDATE wrongs SET r = HEXTORAW('0A0B') RETURNING r INTO :o", oracledb.CLOB, 932],
      ['UPDATE wrongs SET n = 5 RETURNING n INTO :o', oracledb.BUFFER, 932],
      ["BEGIN :o := HEXTORAW('0A'); END;", oracledb.NUMBER, 6550],
      ["BEGIN :o := HEXTORAW('0A'); END;", oracledb.DB_TYPE_DATE, 6550],
      ["BEGIN :o := HEXTORAW('0A'); END;", oracledb.DB_TYPE_TIMESTAMP, 6550],
      ["BEGIN :o := HEXTORAW('0A'); END;", oracledb.CLOB, 6550],
      ['BEGIN :o := 5; END;', oracledb.DB_TYPE_DATE, 6550],
    ];
    for (const [sql, type, number] of outs)
      await assert.rejects(conn.execute(sql, { o: out(type) }), { errorNum: number }, `${sql} ${type}`);
    assert.deepStrictEqual((await conn.execute("BEGIN :o := '0A0B'; END;",
      { o: { dir: oracledb.BIND_OUT, type: oracledb.BUFFER, maxSize: 4 } })).outBinds, { o: Buffer.from([10, 11]) });
    // What does convert is stored converted.
    await conn.execute('UPDATE wrongs SET f = :1, d = :2, r = :3, b = :4', ['1.5', ' 2e3 ', '0a0B', 'ff']);
    const r = await conn.execute('SELECT f, d, r FROM wrongs');
    assert.deepStrictEqual(r.rows, [[1.5, 2000, Buffer.from([10, 11])]]);
    // A parse alone finds a missing table or column; one with binds is described.
    await assert.rejects(conn.getStatementInfo('INSERT INTO nosuch VALUES (:1)'), { errorNum: 942 });
    await assert.rejects(conn.getStatementInfo('UPDATE wrongs SET nosuch = 1'), { errorNum: 904 });
    const info = await conn.getStatementInfo('SELECT n, dt FROM wrongs WHERE n = :1');
    assert.deepStrictEqual(info.metaData.map((m) => m.dbTypeName), ['NUMBER', 'DATE']);
    await conn.execute('DROP TABLE wrongs');
  });
});

// Transfers between accounts by 8 connections at once, each locking its two
// rows in one global order (the lower id first): the total stays, every
// committed transfer is in the balances, and no ORA-00060 comes, as no
// cycle of waits can form. Once by SELECT ... FOR UPDATE and absolute
// values, once by relative updates.
test('keeps every committed transfer of 8 concurrent connections, without false deadlocks', async () => {
  const accounts = 10, start = 1000, perConnection = 500;
  const conns = await Promise.all(Array.from({ length: 8 }, () => connect(main)));
  try {
    await conns[0].execute('CREATE TABLE accounts (id NUMBER PRIMARY KEY, b NUMBER)');
    for (const style of ['for update', 'relative']) {
      await conns[0].execute('DELETE FROM accounts');
      for (let id = 0; id < accounts; id++)
        await conns[0].execute('INSERT INTO accounts VALUES (:1, :2)', [id, start]);
      await conns[0].commit();
      const expected = new Array(accounts).fill(start);
      await Promise.all(conns.map(async (conn, c) => {
        let seed = 7919 * (c + 1);
        const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
        for (let t = 0; t < perConnection; t++) {
          const from = next() % accounts;
          const to = (from + 1 + next() % (accounts - 1)) % accounts;
          const amount = 1 + next() % 20;
          const [first, second] = from < to ? [from, to] : [to, from];
          if (style === 'for update') {
            const balances = {};
            for (const id of [first, second]) {
              const r = await conn.execute('SELECT b FROM accounts WHERE id = :1 FOR UPDATE', [id]);
              balances[id] = r.rows[0][0];
            }
            for (const id of [first, second]) {
              const value = balances[id] + (id === from ? -amount : amount);
              await conn.execute('UPDATE accounts SET b = :1 WHERE id = :2', [value, id]);
            }
          } else {
            for (const id of [first, second])
              await conn.execute('UPDATE accounts SET b = b + :1 WHERE id = :2',
                [id === from ? -amount : amount, id]);
          }
          await conn.commit();
          expected[from] -= amount;
          expected[to] += amount;
        }
      }));
      const rows = (await conns[0].execute('SELECT id, b FROM accounts ORDER BY id')).rows;
      assert.deepStrictEqual(rows.map((r) => r[1]), expected, style);
      assert.strictEqual(rows.reduce((sum, r) => sum + r[1], 0), accounts * start, style);
    }
    // Two sessions that lock the same two rows in one order: the second
    // waits for the first and gets no ORA-00060.
    const [a, b] = conns;
    await a.execute('SELECT b FROM accounts WHERE id = 0 FOR UPDATE');
    const second = (async () => {
      await b.execute('SELECT b FROM accounts WHERE id = 0 FOR UPDATE');
      await b.execute('SELECT b FROM accounts WHERE id = 1 FOR UPDATE');
      await b.rollback();
    })();
    await a.execute('SELECT b FROM accounts WHERE id = 1 FOR UPDATE');
    await a.rollback();
    await second;
  } finally {
    await conns[0].execute('DROP TABLE accounts');
    await Promise.all(conns.map((c) => c.close()));
  }
});

test('answers RETURNING with binds written ": 1", colon and blank before the name', async () => {
  await withConnection(main, async (conn) => {
    const r = await conn.execute('INSERT INTO people (id, name) VALUES (: 1, : 2) ' +
      'RETURNING id, name INTO : 3, : 4', [820, 'blank', outNumber, outString]);
    assert.deepStrictEqual(r.outBinds, [[820], ['blank']]);
    assert.deepStrictEqual((await conn.execute('SELECT name FROM people WHERE id = : id', [820])).rows,
      [['blank']]);
    await conn.rollback();
  });
});

// A PL/SQL loop runs no long SQL statement that a break could interrupt:
// it stops at its next round when the client breaks, leaves, or the server
// stops. The server's session report says when the statement runs and when
// its thread is done.
test('stops a running statement on a break, when its client leaves and when the server stops', async () => {
  const loop = 'DECLARE n NUMBER := 0; BEGIN WHILE n >= 0 LOOP n := n + 1; END LOOP; END;';
  const srv = await startServer(['--log-sessions']);
  // A break.
  await withConnection(srv, async (conn) => {
    const from = srv.proc.output.length;
    const running = conn.execute(loop);
    await waitForOutput(srv, /session \d+ executing/, from);
    await conn.break();
    await assert.rejects(running, { errorNum: 1013 });
    assert.deepStrictEqual((await conn.execute('SELECT 1 FROM dual')).rows, [[1]]);
  });
  // A client that leaves mid-statement: its session ends.
  const from = srv.proc.output.length;
  const child = spawn(process.execPath, ['-e', `
    const oracledb = require('oracledb');
    oracledb.getConnection({ user: 'scott', password: 'tiger',
      connectString: '${srv.host}:${srv.port}/ORCLPDB1' })
      .then((conn) => conn.execute(${JSON.stringify(loop)}));`],
  { cwd: __dirname, stdio: 'ignore' });
  const [, id] = await waitForOutput(srv, /session (\d+) executing/, from);
  const killed = Date.now();
  child.kill('SIGKILL');
  await waitForOutput(srv, new RegExp(`session ${id} closed`), from);
  assert.ok(Date.now() - killed < 1000, `session closed ${Date.now() - killed} ms after its client left`);
  // The server stops while a statement runs.
  const conn = await connect(srv);
  const at = srv.proc.output.length;
  const running = conn.execute(loop).catch((e) => e);
  await waitForOutput(srv, /session \d+ executing/, at);
  const exited = new Promise((resolve) => srv.proc.on('exit', resolve));
  srv.proc.stdin.end();
  assert.strictEqual(await exited, 0);
  assert.ok((await running) instanceof Error);
});

// The PL/SQL applications run to set up and in their stored code.
test('runs the PL/SQL of set-up scripts and stored code: EXCEPTION_INIT, names, collections', async () => {
  const out = (type = oracledb.STRING) => ({ dir: oracledb.BIND_OUT, type, maxSize: 200 });
  await withConnection(main, async (conn) => {
    // Drop the table if it exists, then create it: twice, the first time
    // with no table to drop.
    const dropThenCreate = `
      DECLARE
        table_missing EXCEPTION;
        PRAGMA EXCEPTION_INIT(table_missing, -942);
      BEGIN
        BEGIN
          EXECUTE IMMEDIATE 'DROP TABLE setup_items';
        EXCEPTION
          WHEN table_missing THEN NULL;
        END;
        EXECUTE IMMEDIATE 'CREATE TABLE setup_items (id NUMBER, name VARCHAR2(20))';
      END;`;
    await conn.execute(dropThenCreate);
    await conn.execute("INSERT INTO setup_items VALUES (1, 'one')");
    await conn.execute(dropThenCreate);
    assert.deepStrictEqual((await conn.execute('SELECT count(*) FROM setup_items')).rows, [[0]]);
    // The other usual form, by SQLCODE; an error the handler does not take
    // goes on.
    await conn.execute(`BEGIN EXECUTE IMMEDIATE 'DROP SEQUENCE no_such_seq';
      EXCEPTION WHEN OTHERS THEN IF SQLCODE != -2289 THEN RAISE; END IF; END;`);
    await assert.rejects(conn.execute(`DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -942);
      BEGIN EXECUTE IMMEDIATE 'CREATE TABLE setup_items (x NUMBER)'; EXCEPTION WHEN e THEN NULL; END;`),
    { errorNum: 955 });
    // In SQL inside PL/SQL a column wins over a parameter of its name
    // (PL/SQL Language Reference, "Name Resolution"): WHERE id = id is true
    // for every row; in VALUES the parameters are meant.
    await conn.execute(`CREATE OR REPLACE PROCEDURE put_item (id NUMBER, name VARCHAR2) IS
      BEGIN
        INSERT INTO setup_items (id, name) VALUES (id, name);
        UPDATE setup_items SET name = name || '!' WHERE id = id;
      END;`);
    await conn.execute("BEGIN put_item(1, 'a'); put_item(2, 'b'); END;");
    assert.deepStrictEqual((await conn.execute('SELECT id, name FROM setup_items ORDER BY id')).rows,
      [[1, 'a!!'], [2, 'b!']]);
    // A FOR loop bounded by a parameter; a function called without ().
    await conn.execute(`CREATE OR REPLACE FUNCTION sum_to (p_limit NUMBER) RETURN NUMBER IS
        total NUMBER := 0;
      BEGIN
        FOR i IN 1..p_limit LOOP total := total + i; END LOOP;
        RETURN total;
      END;`);
    await conn.execute('CREATE OR REPLACE FUNCTION ten RETURN NUMBER IS BEGIN RETURN sum_to(4); END;');
    assert.deepStrictEqual((await conn.execute('SELECT sum_to(4), ten FROM dual')).rows, [[10, 10]]);
    assert.deepStrictEqual((await conn.execute('BEGIN :t := ten * 2; END;', { t: out(oracledb.NUMBER) })).outBinds,
      { t: 20 });
    // A block that fails takes its own changes back (a call is atomic).
    await assert.rejects(conn.execute("BEGIN INSERT INTO setup_items VALUES (9, 'gone'); " +
      "RAISE_APPLICATION_ERROR(-20001, 'undone'); END;"), { errorNum: 20001 });
    assert.deepStrictEqual((await conn.execute('SELECT count(*) FROM setup_items WHERE id = 9')).rows, [[0]]);
    // RETURNING ... INTO local variables.
    const ret = await conn.execute(`DECLARE v_id NUMBER; v_name VARCHAR2(20);
      BEGIN
        INSERT INTO setup_items (id, name) VALUES (3, 'c') RETURNING id, name INTO v_id, v_name;
        :r := v_id || v_name;
      END;`, { r: out() });
    assert.strictEqual(ret.outBinds.r, '3c');
    // Collections declared in a block: BULK COLLECT into them, FORALL over
    // them, their methods; an associative array and a VARRAY.
    const bulk = await conn.execute(`DECLARE
        TYPE t_ids IS TABLE OF NUMBER;
        TYPE t_names IS TABLE OF VARCHAR2(20) INDEX BY PLS_INTEGER;
        TYPE t_map IS TABLE OF NUMBER INDEX BY VARCHAR2(10);
        TYPE t_three IS VARRAY(3) OF NUMBER;
        ids t_ids;
        names t_names;
        m t_map;
        three t_three := t_three(7, 8);
        k VARCHAR2(10);
        s VARCHAR2(200);
      BEGIN
        SELECT id, name BULK COLLECT INTO ids, names FROM setup_items ORDER BY id;
        FORALL i IN 1 .. ids.COUNT UPDATE setup_items SET id = ids(i) * 10 WHERE id = ids(i);
        :n := SQL%ROWCOUNT;
        s := ids.COUNT || ' ' || names(ids.LAST);
        m('b') := 2;
        m('a') := 1;
        k := m.FIRST;
        WHILE k IS NOT NULL LOOP s := s || ' ' || k || m(k); k := m.NEXT(k); END LOOP;
        three.EXTEND;
        three(3) := 9;
        s := s || ' ' || three(1) || three(3) || three.LIMIT;
        ids.DELETE(1);
        s := s || ' ' || ids.COUNT || ids.FIRST;
        :s := s;
      END;`, { n: out(oracledb.NUMBER), s: out() });
    assert.deepStrictEqual(bulk.outBinds, { n: 3, s: '3 c a1 b2 793 22' });
    await assert.rejects(conn.execute(`DECLARE TYPE t IS VARRAY(1) OF NUMBER; v t := t(1);
      BEGIN v.EXTEND; END;`), { errorNum: 6532 });
    await assert.rejects(conn.execute(`DECLARE TYPE t IS TABLE OF NUMBER; v t;
      BEGIN v.EXTEND; END;`), { errorNum: 6531 });
    // A collection type of a package passed between its members.
    await conn.execute(`CREATE OR REPLACE PACKAGE item_lists AS
        TYPE t_ids IS TABLE OF NUMBER;
        PROCEDURE load (ids OUT t_ids);
        FUNCTION total (ids t_ids) RETURN NUMBER;
        FUNCTION distinct_names RETURN NUMBER;
      END item_lists;`);
    await conn.execute(`CREATE OR REPLACE PACKAGE BODY item_lists AS
        TYPE t_seen IS TABLE OF NUMBER INDEX BY VARCHAR2(10);
        FUNCTION distinct_names RETURN NUMBER IS
          seen t_seen;
        BEGIN
          FOR r IN (SELECT name FROM setup_items) LOOP seen(r.name) := 1; END LOOP;
          RETURN seen.COUNT;
        END;
        PROCEDURE load (ids OUT t_ids) IS
        BEGIN
          SELECT id BULK COLLECT INTO ids FROM setup_items ORDER BY id;
        END;
        FUNCTION total (ids t_ids) RETURN NUMBER IS
          s NUMBER := 0;
        BEGIN
          FOR i IN ids.FIRST .. ids.LAST LOOP s := s + ids(i); END LOOP;
          RETURN s;
        END;
      END item_lists;`);
    assert.deepStrictEqual((await conn.execute(
      'DECLARE ids item_lists.t_ids; BEGIN item_lists.load(ids); :t := item_lists.total(ids); END;',
      { t: out(oracledb.NUMBER) })).outBinds, { t: 60 });
    // A type of the package's body; a packaged function called without ().
    assert.deepStrictEqual((await conn.execute('BEGIN :n := item_lists.distinct_names; END;',
      { n: out(oracledb.NUMBER) })).outBinds, { n: 3 });
    // A function returning an associative array type of its package's spec,
    // taken whole by an assignment and an initializer; in a scalar's place
    // it is PLS-00382, as Oracle's.
    await conn.execute(`CREATE OR REPLACE PACKAGE name_maps AS
        TYPE t_by_id IS TABLE OF VARCHAR2(20) INDEX BY PLS_INTEGER;
        FUNCTION by_id RETURN t_by_id;
      END name_maps;`);
    await conn.execute(`CREATE OR REPLACE PACKAGE BODY name_maps AS
        FUNCTION by_id RETURN t_by_id IS
          m t_by_id;
        BEGIN
          FOR r IN (SELECT id, name FROM setup_items) LOOP m(r.id) := r.name; END LOOP;
          RETURN m;
        END;
      END name_maps;`);
    const maps = [
      ['DECLARE m name_maps.t_by_id; BEGIN m := name_maps.by_id; :r := m.COUNT || m(m.FIRST) || m.LAST; END;',
        '3a!!30'],
      ['DECLARE m name_maps.t_by_id := name_maps.by_id(); i PLS_INTEGER; BEGIN i := m.NEXT(10); :r := m(i); END;',
        'b!'],
      ['DECLARE n NUMBER; BEGIN n := name_maps.by_id; :r := n; END;', 6550],
    ];
    for (const [block, expected] of maps) {
      if (typeof expected === 'number')
        await assert.rejects(conn.execute(block, { r: out() }), { errorNum: expected, message: /PLS-00382/ }, block);
      else
        assert.deepStrictEqual((await conn.execute(block, { r: out() })).outBinds, { r: expected }, block);
    }
    // The DBMS_LOB calls applications make on LOB variables, UTL_RAW's
    // number bytes.
    const lob = await conn.execute(`DECLARE a CLOB; b CLOB := 'abcdef'; r RAW(10);
      BEGIN
        DBMS_LOB.CREATETEMPORARY(a, TRUE);
        DBMS_LOB.WRITEAPPEND(a, 3, 'abcxyz');
        DBMS_LOB.APPEND(a, 'def');
        :same := DBMS_LOB.COMPARE(a, b);
        DBMS_LOB.TRIM(a, 2);
        :other := DBMS_LOB.COMPARE(a, b);
        :len := DBMS_LOB.GETLENGTH(a);
        DBMS_LOB.FREETEMPORARY(a);
        r := UTL_RAW.CAST_FROM_NUMBER(42);
        :num := UTL_RAW.CAST_TO_NUMBER(r);
      END;`, { same: out(oracledb.NUMBER), other: out(oracledb.NUMBER), len: out(oracledb.NUMBER), num: out(oracledb.NUMBER) });
    assert.deepStrictEqual(lob.outBinds, { same: 0, other: -1, len: 2, num: 42 });
    assert.deepStrictEqual((await conn.execute('SELECT UTL_RAW.CAST_FROM_NUMBER(-1.5) FROM dual')).rows,
      [[Buffer.from([0x3e, 0x64, 0x33, 0x66])]]);
    for (const object of ['PACKAGE item_lists', 'PACKAGE name_maps', 'FUNCTION ten', 'FUNCTION sum_to', 'PROCEDURE put_item',
      'TABLE setup_items'])
      await conn.execute(`DROP ${object}`);
  });
});

// Oracle forms the server used to refuse, each with Oracle's answer.
test('runs time zones, BC dates, own-schema names, intervals, q-quotes and DML aliases', async () => {
  const d = (s) => new Date(s);
  await withConnection(main, async (conn) => {
    const q = async (sql, binds = []) => (await conn.execute(sql, binds)).rows;
    // Time zone elements: the zone read is kept with the value, which the
    // client reads as its instant and TZH:TZM then write.
    assert.deepStrictEqual(await q("SELECT TO_TIMESTAMP_TZ('2024-01-31 10:00:00 +02:00', " +
      "'YYYY-MM-DD HH24:MI:SS TZH:TZM'), TIMESTAMP '2024-01-31 10:00:00 -05:00', " +
      "TO_TIMESTAMP_TZ('2024-01-31 10:00:00 UTC', 'YYYY-MM-DD HH24:MI:SS TZR') FROM dual"),
    [[d('2024-01-31T08:00:00Z'), d('2024-01-31T15:00:00Z'), d('2024-01-31T10:00:00Z')]]);
    assert.deepStrictEqual(await q("SELECT TO_CHAR(TO_TIMESTAMP_TZ('2024-01-31 10:00 +01:00', " +
      "'YYYY-MM-DD HH24:MI TZH:TZM'), 'HH24:MI TZH:TZM'), TO_CHAR(SYSTIMESTAMP, 'TZR') FROM dual"),
    [['10:00 +01:00', '+00:00']]);
    // Dates before Christ (years -4712 to -1), in literals and binds.
    const bc = await conn.execute("SELECT DATE '-4712-01-01', TO_CHAR(DATE '-0044-03-15', 'SYYYY-MM-DD'), " +
      "DATE '-0044-03-15' + 1 FROM dual");
    assert.deepStrictEqual(bc.metaData.map((m) => m.dbTypeName), ['DATE', 'VARCHAR2', 'DATE']);
    assert.strictEqual(bc.rows[0][1], '-0044-03-15');
    const ides = bc.rows[0][2];
    await conn.execute('INSERT INTO people (id, born) VALUES (830, :1)', [ides]);
    assert.deepStrictEqual(await q('SELECT born FROM people WHERE id = 830'), [[ides]]);
    // Names qualified with the session's own schema.
    assert.deepStrictEqual(await q('SELECT scott.kinds.id FROM SCOTT.kinds WHERE scott.kinds.id = 1'), [[1]]);
    await conn.execute("UPDATE scott.people SET name = 'own' WHERE id = 830");
    assert.deepStrictEqual(await q('SELECT p.name FROM scott.people p WHERE p.id = 830'), [['own']]);
    // Interval columns, literals, conversions and binds.
    await conn.execute('CREATE TABLE intervals (id NUMBER, ym INTERVAL YEAR TO MONTH, ' +
      'ds INTERVAL DAY(3) TO SECOND(2))');
    await conn.execute("INSERT INTO intervals VALUES (1, INTERVAL '1-2' YEAR TO MONTH, " +
      "INTERVAL '1 02:03:04.25' DAY TO SECOND)");
    await conn.execute("INSERT INTO intervals VALUES (2, TO_YMINTERVAL('-02-03'), TO_DSINTERVAL('-0 00:00:01.5'))");
    await conn.execute('INSERT INTO intervals VALUES (3, :1, :2)', [
      { val: new oracledb.IntervalYM({ years: 5, months: 1 }), type: oracledb.DB_TYPE_INTERVAL_YM },
      { val: new oracledb.IntervalDS({ days: 2, hours: 3, minutes: 4, seconds: 5, fseconds: 600000000 }),
        type: oracledb.DB_TYPE_INTERVAL_DS }]);
    const iv = await conn.execute('SELECT ym, ds FROM intervals ORDER BY id');
    assert.deepStrictEqual(iv.metaData.map((m) => m.dbTypeName), ['INTERVAL YEAR TO MONTH', 'INTERVAL DAY TO SECOND']);
    assert.deepStrictEqual(JSON.parse(JSON.stringify(iv.rows)), [
      [{ years: 1, months: 2 }, { days: 1, hours: 2, minutes: 3, seconds: 4, fseconds: 250000000 }],
      [{ years: -2, months: -3 }, { days: 0, hours: 0, minutes: 0, seconds: -1, fseconds: -500000000 }],
      [{ years: 5, months: 1 }, { days: 2, hours: 3, minutes: 4, seconds: 5, fseconds: 600000000 }]]);
    assert.deepStrictEqual(await q("SELECT DATE '2024-01-15' + ym, DATE '2024-01-31' + ds FROM intervals WHERE id = 1"),
      [[d('2025-03-15T00:00:00Z'), d('2024-02-01T02:03:04Z')]]);
    assert.deepStrictEqual(await q("SELECT data_type FROM user_tab_columns WHERE table_name = 'INTERVALS' " +
      'ORDER BY column_id'), [['NUMBER'], ['INTERVAL YEAR(2) TO MONTH'], ['INTERVAL DAY(3) TO SECOND(2)']]);
    await assert.rejects(conn.execute("SELECT TO_DSINTERVAL('1 25:00:00') FROM dual"), { errorNum: 1867 });
    await conn.execute('DROP TABLE intervals');
    // q'...' and N'...' literals; parenthesised queries of a UNION.
    assert.deepStrictEqual(await q("SELECT q'(it's)', q'[a]b]', Q'{x}', N'ü' FROM dual"),
      [["it's", 'a]b', 'x', 'ü']]);
    assert.deepStrictEqual(await q('(SELECT 1 FROM dual) UNION (SELECT 2 FROM dual) ORDER BY 1'), [[1], [2]]);
    assert.deepStrictEqual(await q('SELECT COUNT(*) FROM ((SELECT id FROM kinds) MINUS (SELECT id FROM kinds WHERE id > 1))'),
      [[1]]);
    // Aliases and qualified columns in UPDATE, DELETE and INSERT.
    assert.strictEqual((await conn.execute("UPDATE people p SET p.name = 'al' WHERE p.id = 830")).rowsAffected, 1);
    assert.strictEqual((await conn.execute("INSERT INTO people p (p.id, p.name) VALUES (831, 'x')")).rowsAffected, 1);
    assert.strictEqual((await conn.execute('DELETE FROM people p WHERE p.id = 831')).rowsAffected, 1);
    assert.strictEqual((await conn.execute('DELETE people WHERE id = 830')).rowsAffected, 1);
    // ROWID of DUAL's row.
    assert.match((await q('SELECT ROWID FROM dual'))[0][0], /^[A-Za-z0-9+/]{18}$/);
    // Temporary LOBs of the session, and the views of a schema.
    const lob = await conn.createLob(oracledb.CLOB);
    assert.deepStrictEqual(await q('SELECT cache_lobs FROM v$temporary_lobs'), [[1]]);
    await lob.close();
    assert.deepStrictEqual(await q("SELECT constraint_type, status, bad, rely, invalid FROM all_constraints " +
      "WHERE constraint_name = 'CHILDREN_FK1'"), [['R', 'ENABLED', null, null, null]]);
    await conn.execute('CREATE VIEW alpha_kinds AS SELECT id FROM kinds WHERE name = \'alpha\'');
    for (const view of ['user_views', 'all_views', 'dba_views'])
      assert.deepStrictEqual(await q(`SELECT view_name FROM ${view} WHERE view_name = 'ALPHA_KINDS'`),
        [['ALPHA_KINDS']], view);
    assert.deepStrictEqual(await q("SELECT owner FROM dba_views WHERE view_name = 'ALPHA_KINDS'"), [['SCOTT']]);
    await conn.execute('DROP VIEW alpha_kinds');
    // UID and the users' views agree on the session's user.
    const [[uid]] = await q('SELECT UID FROM dual');
    assert.deepStrictEqual(await q('SELECT username, user_id, account_status FROM user_users'), [['SCOTT', uid, 'OPEN']]);
    assert.deepStrictEqual(await q('SELECT username, user_id FROM dba_users'), [['SCOTT', uid]]);
    assert.deepStrictEqual(await q('SELECT username FROM all_users WHERE user_id = UID'), [['SCOTT']]);
    // A BOOLEAN argument passed as a call of a stored procedure does it,
    // through SYS.DIUTIL and with lines ended by CR alone.
    await conn.execute('CREATE OR REPLACE PROCEDURE flip (b IN OUT BOOLEAN) IS BEGIN b := NOT b; END;');
    const flip = await conn.execute('declare\r  v_B boolean := sys.DIUTIL.INT_TO_BOOL(:B);\rbegin\r' +
      '  flip(v_B);\r  :B := sys.DIUTIL.BOOL_TO_INT(v_B);\rend;', { B: { dir: oracledb.BIND_INOUT, val: 1 } });
    assert.deepStrictEqual(flip.outBinds, { B: 0 });
    await conn.execute('DROP PROCEDURE flip');
    await conn.rollback();
  });
});

// An expression without an alias is named by its text (blanks between its
// tokens dropped, upper case as a lone literal is named); columns, aliases
// and pseudo-columns keep their names.
test('names unaliased expression columns by their text', async () => {
  await withConnection(main, async (conn) => {
    const cases = [
      ['SELECT COUNT(*) FROM kinds', ['COUNT(*)']],
      ["SELECT upper(name), id + 1, id  +  1 x, k.id, 'Hello World', ROWNUM, max(id) AS m " +
        'FROM kinds k WHERE id = 1 GROUP BY name, id, k.id',
      ['UPPER(NAME)', 'ID+1', 'X', 'ID', "'HELLO WORLD'", 'ROWNUM', 'M']],
      ["SELECT N'abc' FROM dual", ["N'ABC'"]],
      // A hierarchical query's pseudo-columns, also as seen through *.
      ["SELECT * FROM (SELECT LEVEL, CONNECT_BY_ISLEAF, SYS_CONNECT_BY_PATH(dummy, '/'), PRIOR dummy, " +
        'CONNECT_BY_ROOT dummy FROM dual CONNECT BY LEVEL <= 2)',
      ['LEVEL', 'CONNECT_BY_ISLEAF', "SYS_CONNECT_BY_PATH(DUMMY,'/')", 'PRIORDUMMY', 'CONNECT_BY_ROOTDUMMY']],
      ["SELECT CASE WHEN id > 1 THEN 'a' ELSE 'b' END, INTERVAL '1' DAY, nvl(name, 'x') FROM kinds WHERE id = 1",
        ["CASEWHENID>1THEN'A'ELSE'B'END", "INTERVAL'1'DAY", "NVL(NAME,'X')"]],
    ];
    for (const [sql, names] of cases)
      assert.deepStrictEqual((await conn.execute(sql)).metaData.map((m) => m.name), names, sql);
  });
});

// A select item without a declared type is described, before any execute,
// wide enough for its values: a literal as a CHAR of its own length, USER as a
// VARCHAR2(128), other expressions as a VARCHAR2(4000), numbers and
// functions of numbers as NUMBER; table columns keep their declared widths.
// A thin client sizes its fetch buffers so.
test('describes expression columns wide enough for their values', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE widths (w VARCHAR2(10))');
    await conn.execute("INSERT INTO widths VALUES ('abcdefghij')");
    const sql = "SELECT 'hello', USER, w || '-' || w, w, 42, COUNT(*) FROM widths GROUP BY w";
    const info = await conn.getStatementInfo(sql);
    assert.deepStrictEqual(info.metaData.map((m) => m.dbTypeName),
      ['CHAR', 'VARCHAR2', 'VARCHAR2', 'VARCHAR2', 'NUMBER', 'NUMBER']);
    assert.deepStrictEqual(info.metaData.slice(0, 4).map((m) => m.byteSize), [5, 128, 4000, 10]);
    assert.deepStrictEqual((await conn.execute(sql)).rows,
      [['hello', 'SCOTT', 'abcdefghij-abcdefghij', 'abcdefghij', 42, 1]]);
    await conn.execute('DROP TABLE widths');
  });
});

// Each case: SQL, its binds, and the rows Oracle returns, its row count
// ({ count }) or its error number. The staff chart: 1 leads 2 and 3, 2
// leads 4, 3 leads 5; 6 stands alone.
test('runs hierarchical queries, LISTAGG, ROWNUM in DML and DML of a query', async () => {
  const cases = [
    // Depth first, roots and siblings by ORDER SIBLINGS BY.
    ['SELECT LEVEL, id FROM staff START WITH boss IS NULL CONNECT BY PRIOR id = boss ' +
      'ORDER SIBLINGS BY name', [], [[1, 6], [1, 1], [2, 3], [3, 5], [2, 2], [3, 4]]],
    ["SELECT id, SYS_CONNECT_BY_PATH(name, '/') FROM staff START WITH boss IS NULL " +
      'CONNECT BY PRIOR id = boss ORDER SIBLINGS BY name DESC',
    [], [[1, '/root'], [2, '/root/b'], [4, '/root/b/c'], [3, '/root/a'], [5, '/root/a/d'], [6, '/lone']]],
    ['SELECT id, CONNECT_BY_ROOT name, CONNECT_BY_ISLEAF FROM staff START WITH boss IS NULL ' +
      'CONNECT BY PRIOR id = boss ORDER SIBLINGS BY name',
    [], [[6, 'lone', 1], [1, 'root', 0], [3, 'root', 0], [5, 'root', 1], [2, 'root', 0], [4, 'root', 1]]],
    ['SELECT id, CONNECT_BY_ISLEAF FROM staff START WITH id = 1 CONNECT BY PRIOR id = boss AND LEVEL <= :1 ' +
      'ORDER BY id', [2], [[1, 0], [2, 1], [3, 1]]],
    ['SELECT id, LEVEL FROM staff START WITH id = :1 CONNECT BY PRIOR id = boss', [2], [[2, 1], [4, 2]]],
    ['SELECT id, LEVEL FROM staff CONNECT BY boss = PRIOR id START WITH id = :1', [3], [[3, 1], [5, 2]]],
    // Up the chart; the WHERE filters after the hierarchy is built.
    ['SELECT id FROM staff START WITH id = 5 CONNECT BY id = PRIOR boss', [], [[5], [3], [1]]],
    ['SELECT id FROM staff WHERE id <> 3 START WITH id = 1 CONNECT BY PRIOR id = boss ' +
      'ORDER SIBLINGS BY id', [], [[1], [2], [4], [5]]],
    ['SELECT s.id FROM staff s WHERE LEVEL = :1 START WITH s.boss IS NULL ' +
      'CONNECT BY PRIOR s.id = s.boss ORDER BY s.id', [2], [[2], [3]]],
    ['SELECT MAX(LEVEL), COUNT(*) FROM staff START WITH boss IS NULL CONNECT BY PRIOR id = boss',
      [], [[3, 6]]],
    ['SELECT id FROM staff START WITH id = 1 CONNECT BY PRIOR id = boss AND LEVEL <= 2 ' +
      'ORDER BY id DESC', [], [[3], [2], [1]]],
    // PRIOR in the select list: the parent's value, NULL for a root.
    ['SELECT id, PRIOR name, PRIOR id + :1 FROM staff START WITH boss IS NULL ' +
      'CONNECT BY PRIOR id = boss ORDER SIBLINGS BY name', [10],
    [[6, null, null], [1, null, null], [3, 'root', 11], [5, 'a', 13], [2, 'root', 11], [4, 'b', 12]]],
    // CONNECT_BY_ISCYCLE needs NOCYCLE; without a loop it is 0.
    ['SELECT id, CONNECT_BY_ISCYCLE FROM staff CONNECT BY PRIOR id = boss', [], 30930],
    ['SELECT id, CONNECT_BY_ISCYCLE FROM staff START WITH id = 2 CONNECT BY NOCYCLE PRIOR id = boss',
      [], [[2, 0], [4, 0]]],
    // Over a subquery: its rows make the tree, the WHERE filters it after.
    ['SELECT id, LEVEL, PRIOR nm FROM (SELECT id, boss, name nm FROM staff WHERE id <> :1) ' +
      'START WITH boss IS NULL CONNECT BY PRIOR id = boss', [3],
    [[1, 1, null], [2, 2, 'root'], [4, 3, 'b'], [6, 1, null]]],
    ["SELECT v.id, CONNECT_BY_ISLEAF, SYS_CONNECT_BY_PATH(v.nm, '/') FROM " +
      '(SELECT id, boss, name nm FROM staff) v WHERE v.id > 1 START WITH v.id = 1 ' +
      'CONNECT BY PRIOR v.id = v.boss ORDER SIBLINGS BY v.nm', [],
    [[3, 0, '/root/a'], [5, 1, '/root/a/d'], [2, 0, '/root/b'], [4, 1, '/root/b/c']]],
    // * and alias.* over a subquery: its columns (an expression's named by
    // its text, a star's those of its one table); a star over a join in the
    // subquery leaves them unknown here.
    ['SELECT * FROM (SELECT id, boss FROM staff) START WITH id = 3 CONNECT BY PRIOR id = boss',
      [], [[3, 1], [5, 3]]],
    ['SELECT v.*, LEVEL FROM (SELECT id, boss, name nm, id + 1 FROM staff) v START WITH id = :1 ' +
      'CONNECT BY PRIOR id = boss', [2], [[2, 1, 'b', 3, 1], [4, 2, 'c', 5, 2]]],
    ['SELECT "ID+1" FROM (SELECT id + 1, boss FROM staff) START WITH boss = 3 ' +
      'CONNECT BY PRIOR "ID+1" = boss + 1', [], [[6]]],
    ['SELECT * FROM (SELECT * FROM staff) START WITH id = 3 CONNECT BY PRIOR id = boss', [],
      [[3, 1, 'a'], [5, 3, 'd']]],
    ['SELECT v.* FROM (SELECT s.*, 0 z FROM staff s WHERE id > :1) v START WITH id = 3 CONNECT BY PRIOR id = boss',
      [2], [[3, 1, 'a', 0], [5, 3, 'd', 0]]],
    ['SELECT * FROM (SELECT * FROM staff s, staff t) START WITH s.id = 3 CONNECT BY PRIOR s.id = s.boss', [], 3001],
    ['SELECT * FROM (SELECT * FROM nowhere) START WITH id = 3 CONNECT BY PRIOR id = boss', [], 942],
    // * over a hierarchical query: its pseudo-columns among its columns.
    ["SELECT * FROM (SELECT LEVEL, id, PRIOR name, CONNECT_BY_ISLEAF, SYS_CONNECT_BY_PATH(name, '/') " +
      'FROM staff WHERE id <> :1 START WITH boss IS NULL CONNECT BY PRIOR id = boss ORDER SIBLINGS BY name)',
    [2], [[1, 6, null, 1, '/lone'], [1, 1, null, 0, '/root'], [2, 3, 'root', 0, '/root/a'], [3, 5, 'a', 1, '/root/a/d'],
      [3, 4, 'b', 1, '/root/b/c']]],
    ['SELECT t.* FROM (SELECT CONNECT_BY_ROOT name r, id FROM staff START WITH id = 2 ' +
      'CONNECT BY PRIOR id = boss) t', [], [['b', 2], ['b', 4]]],
    // Over a join: the join first (ON, or a WHERE condition of two tables'
    // columns), then the tree over the joined rows, then the WHERE's other
    // conditions filter its rows. ranks has 1 to 4, not 5 and 6.
    ['SELECT s.id, r.title, LEVEL FROM staff s JOIN ranks r ON r.rid = s.id START WITH s.boss IS NULL ' +
      'CONNECT BY PRIOR s.id = s.boss ORDER SIBLINGS BY s.name', [],
    [[1, 'ceo', 1], [3, 'vp', 2], [2, 'vp', 2], [4, 'dev', 3]]],
    ['SELECT s.id, title FROM staff s, ranks r WHERE rid = s.id AND title <> :1 START WITH s.id = 1 ' +
      'CONNECT BY PRIOR s.id = s.boss ORDER SIBLINGS BY s.id', ['vp'], [[1, 'ceo'], [4, 'dev']]],
    ["SELECT s.id, r.title, SYS_CONNECT_BY_PATH(s.name, '/') FROM staff s LEFT JOIN ranks r ON r.rid = s.id " +
      'START WITH s.id = :1 CONNECT BY PRIOR s.id = s.boss ORDER SIBLINGS BY s.id', [1],
    [[1, 'ceo', '/root'], [2, 'vp', '/root/b'], [4, 'dev', '/root/b/c'], [3, 'vp', '/root/a'], [5, null, '/root/a/d']]],
    ['SELECT s.id, r.title FROM staff s, ranks r WHERE s.id = r.rid(+) START WITH s.id = 3 ' +
      'CONNECT BY PRIOR s.id = s.boss', [], [[3, 'vp'], [5, null]]],
    ['SELECT * FROM staff s JOIN ranks r ON r.rid = s.id START WITH s.id = 2 CONNECT BY PRIOR s.id = s.boss',
      [], [[2, 1, 'b', 2, 'vp'], [4, 2, 'c', 4, 'dev']]],
    ['SELECT COUNT(*) FROM staff s, ranks r START WITH s.id = 3 CONNECT BY PRIOR s.id = s.boss', [], [[20]]],
    ['SELECT s.id FROM staff s JOIN staff t ON t.id = s.boss CONNECT BY PRIOR s.id = s.boss ORDER BY s.id',
      [], [[2], [3], [4], [4], [5], [5]]],
    // Not built: a join of a subquery, USING, a WHERE condition joining
    // the tables with the tree's own values.
    ['SELECT s.id FROM staff s, (SELECT rid FROM ranks) r WHERE r.rid = s.id CONNECT BY PRIOR s.id = s.boss',
      [], 3001],
    ['SELECT s.id FROM staff s JOIN staff t USING (id) CONNECT BY PRIOR s.id = s.boss', [], 3001],
    ['SELECT s.id FROM staff s, ranks r WHERE r.rid = s.id OR LEVEL = 1 CONNECT BY PRIOR s.id = s.boss',
      [], 3001],
    // The row generator.
    ['SELECT LEVEL FROM dual CONNECT BY LEVEL <= 4', [], [[1], [2], [3], [4]]],
    ['SELECT SUM(LEVEL) FROM dual CONNECT BY LEVEL <= :n', [10], [[55]]],
    ['SELECT COUNT(*) FROM (SELECT LEVEL n FROM dual CONNECT BY LEVEL <= 3)', [], [[3]]],
    // LISTAGG: NULLs left out, NULL for none, Oracle's text of numbers.
    ["SELECT LISTAGG(name, ',') WITHIN GROUP (ORDER BY name) FROM staff", [], [['a,b,c,d,lone,root']]],
    ["SELECT boss, LISTAGG(id, '-') WITHIN GROUP (ORDER BY id DESC) FROM staff GROUP BY boss " +
      'ORDER BY boss', [], [[1, '3-2'], [2, '4'], [3, '5'], [null, '6-1']]],
    ["SELECT LISTAGG(boss, ',') WITHIN GROUP (ORDER BY id) FROM staff", [], [['1,1,2,3']]],
    ['SELECT LISTAGG(boss) WITHIN GROUP (ORDER BY id) FROM staff WHERE boss IS NULL', [], [[null]]],
    ['SELECT LISTAGG(id) WITHIN GROUP (ORDER BY id) FROM staff', [], [['123456']]],
    ["SELECT LISTAGG(id, ',') WITHIN GROUP (ORDER BY boss NULLS FIRST, id) FROM staff",
      [], [['1,6,2,3,4,5']]],
    ["SELECT LISTAGG(id, ',') WITHIN GROUP (ORDER BY boss DESC, id) FROM staff", [], [['1,6,5,4,2,3']]],
    ["SELECT LISTAGG(amount, ';') WITHIN GROUP (ORDER BY amount) FROM kinds",
      [], [['-.5;123.45;1000000000000000000000000000000']]],
    // DISTINCT keeps one of equal values; ALL is the default.
    ["SELECT LISTAGG(DISTINCT boss, ',') WITHIN GROUP (ORDER BY boss), " +
      "LISTAGG(ALL boss, ',') WITHIN GROUP (ORDER BY boss) FROM staff", [], [['1,2,3', '1,1,2,3']]],
    // Over 4000 bytes: ORA-01489, or ON OVERFLOW TRUNCATE keeps the whole
    // values that leave room for the delimiter, the indicator ('...' by
    // default) and (WITH COUNT, the default) the count of the others.
    ["SELECT LISTAGG(RPAD('x', 1000, 'x'), ',' ON OVERFLOW ERROR) WITHIN GROUP (ORDER BY LEVEL) " +
      'FROM dual CONNECT BY LEVEL <= 5', [], 1489],
    ["SELECT LENGTH(x), SUBSTR(x, 2998) FROM (SELECT LISTAGG(RPAD('x', 1000, 'x'), ',' ON OVERFLOW " +
      'TRUNCATE) WITHIN GROUP (ORDER BY LEVEL) x FROM dual CONNECT BY LEVEL <= 5)', [], [[3009, 'xxxxx,...(2)']]],
    ["SELECT SUBSTR(LISTAGG(RPAD('x', 1000, 'x'), '; ' ON OVERFLOW TRUNCATE '~' WITHOUT COUNT) " +
      'WITHIN GROUP (ORDER BY LEVEL), 2998) FROM dual CONNECT BY LEVEL <= 5', [], [['xxxxxxx; ~']]],
    ["SELECT LISTAGG(name, ',' ON OVERFLOW TRUNCATE WITH COUNT) WITHIN GROUP (ORDER BY id) FROM staff",
      [], [['root,b,a,c,d,lone']]],
    // Analytic: the partition's values on each of its rows; no order or frame.
    ["SELECT id, LISTAGG(name, ',') WITHIN GROUP (ORDER BY name) OVER (PARTITION BY boss) FROM staff " +
      'ORDER BY id', [], [[1, 'lone,root'], [2, 'a,b'], [3, 'a,b'], [4, 'c'], [5, 'd'], [6, 'lone,root']]],
    ['SELECT LISTAGG(name) WITHIN GROUP (ORDER BY name) OVER (ORDER BY id) FROM staff', [], 30487],
    // UTL_RAW's images of a BINARY_DOUBLE.
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_DOUBLE(1)), ' +
      'RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_DOUBLE(-2.5)), ' +
      'RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_DOUBLE(1, 2)), UTL_RAW.CAST_FROM_BINARY_DOUBLE(NULL) FROM dual',
    [], [['3FF0000000000000', 'C004000000000000', '000000000000F03F', null]]],
    ["SELECT UTL_RAW.CAST_TO_BINARY_DOUBLE(HEXTORAW('400921FB54442D18')), " +
      "UTL_RAW.CAST_TO_BINARY_DOUBLE(HEXTORAW('182D4454FB210940'), 2) FROM dual",
    [], [[3.141592653589793, 3.141592653589793]]],
    // ROWNUM in UPDATE and DELETE: the first rows the WHERE passes.
    ["UPDATE staff SET name = name || '+' WHERE ROWNUM <= 2", [], { count: 2 }],
    ["SELECT COUNT(*) FROM staff WHERE name LIKE '%+'", [], [[2]]],
    ["UPDATE staff s SET s.name = 'y' WHERE s.boss = 1 AND ROWNUM < 2", [], { count: 1 }],
    ['DELETE FROM staff WHERE ROWNUM > 1', [], { count: 0 }],
    ['DELETE FROM staff WHERE boss IS NOT NULL AND ROWNUM = :1', [1], { count: 1 }],
    ['SELECT COUNT(*) FROM staff', [], [[5]]],
    // DML of a query of one table: the table's rows it picks.
    ['DELETE FROM (SELECT id, name n FROM staff s WHERE s.id > :1) v WHERE v.n = :2', [3, 'c'], { count: 1 }],
    // UPDATE of such a query: its SET after the query's binds, a column
    // named by its alias in the query.
    ["UPDATE (SELECT id, name AS n FROM staff s WHERE s.boss = :1) v SET v.n = :2 WHERE v.id > :3",
      [1, 'up', 1], { count: 1 }],
    ["SELECT id, name FROM staff WHERE name = 'up'", [], [[3, 'up']]],
    ['UPDATE (SELECT s.id FROM staff s, staff t WHERE s.id = t.boss) SET id = 9', [], 1779],
    ['DELETE (SELECT * FROM staff WHERE boss IS NULL)', [], { count: 2 }],
    ['SELECT COUNT(*) FROM staff', [], [[2]]],
    ['DELETE FROM (SELECT boss, COUNT(*) FROM staff GROUP BY boss)', [], 1732],
    // ROWNUM in an UPDATE's SET numbers the rows it changes, from 1 on each
    // run; in a subquery of the SET it is the subquery's.
    ['UPDATE staff SET id = ROWNUM * :1', [10], { count: 2 }],
    ['SELECT id FROM staff ORDER BY id', [], [[10], [20]]],
    ['UPDATE staff SET id = ROWNUM * :1', [100], { count: 2 }],
    ['SELECT id FROM staff ORDER BY id', [], [[100], [200]]],
    ['UPDATE staff SET boss = ROWNUM + (SELECT COUNT(*) FROM staff WHERE ROWNUM <= 1) WHERE id > :1',
      [100], { count: 1 }],
    ['SELECT id, boss FROM staff WHERE id = 200', [], [[200, 2]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE staff (id NUMBER PRIMARY KEY, boss NUMBER, name VARCHAR2(10))');
    for (const row of [[1, null, 'root'], [2, 1, 'b'], [3, 1, 'a'], [4, 2, 'c'], [5, 3, 'd'], [6, null, 'lone']])
      await conn.execute('INSERT INTO staff VALUES (:1, :2, :3)', row);
    await conn.execute('CREATE TABLE ranks (rid NUMBER, title VARCHAR2(10))');
    for (const row of [[1, 'ceo'], [2, 'vp'], [3, 'vp'], [4, 'dev']])
      await conn.execute('INSERT INTO ranks VALUES (:1, :2)', row);
    await conn.commit();
    try {
      for (const [sql, binds, expected] of cases) {
        if (typeof expected === 'object' && !Array.isArray(expected))
          assert.strictEqual((await conn.execute(sql, binds)).rowsAffected, expected.count, sql);
        else
          await expectCase(conn, sql, binds, expected);
      }
      // A row that is its own ancestor: ORA-01436, or left out under NOCYCLE.
      await conn.rollback();
      await conn.execute('UPDATE staff SET boss = 5 WHERE id = 1');
      const loop = 'SELECT id FROM staff START WITH id = 1 CONNECT BY PRIOR id = boss';
      await assert.rejects(conn.execute(loop), { errorNum: 1436 });
      assert.deepStrictEqual((await conn.execute(loop.replace('BY', 'BY NOCYCLE') +
        ' ORDER SIBLINGS BY id')).rows, [[1], [2], [4], [3], [5]]);
      // 5's child is 1, its ancestor: CONNECT_BY_ISCYCLE marks 5.
      assert.deepStrictEqual((await conn.execute(loop.replace('BY', 'BY NOCYCLE')
        .replace('id FROM', 'id, CONNECT_BY_ISCYCLE FROM') + ' ORDER SIBLINGS BY id')).rows,
      [[1, 0], [2, 0], [4, 0], [3, 0], [5, 1]]);
    } finally {
      await conn.rollback();
      await conn.execute('DROP TABLE staff');
      await conn.execute('DROP TABLE ranks');
    }
  });
});

// A client re-executes its cached cursor of a text after the table it reads
// was dropped and created again with other columns: Oracle parses the text
// again, and the client sees the new columns.
test('describes a cached query again after its table is created anew', async () => {
  await withConnection(main, async (conn) => {
    const sql = 'SELECT * FROM recreated';
    await conn.execute('CREATE TABLE recreated (a NUMBER)');
    await conn.execute('INSERT INTO recreated VALUES (1)');
    const first = await conn.execute(sql);
    assert.deepStrictEqual([first.metaData.map((m) => m.name), first.rows], [['A'], [[1]]]);
    await conn.execute('DROP TABLE recreated');
    await conn.execute('CREATE TABLE recreated (b VARCHAR2(5), c NUMBER)');
    await conn.execute("INSERT INTO recreated VALUES ('x', 2)");
    const second = await conn.execute(sql);
    assert.deepStrictEqual([second.metaData.map((m) => m.name), second.rows], [['B', 'C'], [['x', 2]]]);
    await conn.execute('DROP TABLE recreated');
  });
});

// ---------------------------------------------------------------------------
// Oracle semantics an application branches on: PL/SQL's cursor attributes,
// exceptions and conversions, single-row subqueries, grouping, EXTRACT of a
// DATE, sequence bounds and the names in constraint errors.

// A PL/SQL block's :o as text, or the Oracle error it raises.
async function expectBlock(conn, block, expected) {
  if (typeof expected === 'number') {
    await assert.rejects(conn.execute(block, expected === 6510 ? {} : { o: outString }),
      { errorNum: expected }, block);
  } else {
    assert.strictEqual((await conn.execute(block, { o: outString })).outBinds.o, expected, block);
  }
}

test('answers SQL%FOUND, SQL%NOTFOUND, SQLCODE, SQLERRM and VALUE_ERROR in PL/SQL as Oracle does', async () => {
  const cases = [
    // SQL%FOUND and SQL%NOTFOUND after DML of no rows and of two.
    ["BEGIN DELETE FROM sema_rows WHERE g = 99; :o := CASE WHEN SQL%NOTFOUND THEN 'none' ELSE 'some' END; END;",
      'none'],
    ["BEGIN UPDATE sema_rows SET v = v WHERE g = 1; IF SQL%FOUND THEN :o := 'some'; ELSE :o := 'none'; END IF; END;",
      'some'],
    ["BEGIN DELETE FROM sema_rows WHERE g = 99; IF SQL%NOTFOUND THEN :o := 'none'; ELSE :o := 'some'; END IF; END;",
      'none'],
    ["BEGIN UPDATE sema_rows SET v = v WHERE g = 1; :o := CASE WHEN SQL%FOUND THEN 'f' ELSE 'n' END || SQL%ROWCOUNT; END;",
      'f2'],
    ["BEGIN UPDATE sema_rows SET v = v WHERE g = 99; :o := CASE WHEN SQL%NOTFOUND THEN 'n' END || SQL%ROWCOUNT; END;",
      'n0'],
    // A user-defined exception is error 1 in its handler, ORA-06510 unhandled.
    ["DECLARE e EXCEPTION; BEGIN RAISE e; EXCEPTION WHEN e THEN :o := SQLCODE || ' ' || SQLERRM; END;",
      '1 User-Defined Exception'],
    ["DECLARE e EXCEPTION; BEGIN RAISE e; EXCEPTION WHEN OTHERS THEN :o := SQLCODE; END;", '1'],
    ['DECLARE e EXCEPTION; BEGIN RAISE e; END;', 6510],
    // Text that is no number: VALUE_ERROR in PL/SQL, INVALID_NUMBER in SQL.
    ["DECLARE n NUMBER; BEGIN n := TO_NUMBER('abc'); EXCEPTION WHEN VALUE_ERROR THEN :o := SQLCODE; END;",
      '-6502'],
    ["DECLARE n NUMBER; BEGIN IF TO_NUMBER('abc') > 1 THEN NULL; END IF; EXCEPTION WHEN VALUE_ERROR THEN :o := 'v'; END;",
      'v'],
    ["DECLARE n NUMBER; BEGIN n := TO_NUMBER('abc'); :o := n; END;", 6502],
    ["DECLARE n NUMBER; BEGIN SELECT TO_NUMBER('abc') INTO n FROM dual; EXCEPTION WHEN INVALID_NUMBER THEN :o := SQLCODE; END;",
      '-1722'],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE sema_rows (g NUMBER, v NUMBER)');
    await conn.execute('INSERT INTO sema_rows VALUES (1, 10)');
    await conn.execute('INSERT INTO sema_rows VALUES (1, 20)');
    try {
      for (const [block, expected] of cases)
        await expectBlock(conn, block, expected);
      await expectCase(conn, "SELECT TO_NUMBER('abc') FROM dual", [], 1722);
    } finally {
      await conn.execute('DROP TABLE sema_rows');
    }
  });
});

test('refuses a single-row subquery of two rows, and groups only by GROUP BY', async () => {
  const cases = [
    // A subquery that stands for one value: one row, none (NULL) or ORA-01427.
    ['SELECT (SELECT v FROM sema_rows) FROM dual', [], 1427],
    ['SELECT g, (SELECT v FROM sema_rows WHERE g = 1) FROM sema_rows', [], 1427],
    ['SELECT g FROM sema_rows WHERE v = (SELECT v FROM sema_rows WHERE g = 1)', [], 1427],
    ['UPDATE sema_rows SET v = (SELECT v FROM sema_rows WHERE g = 1)', [], 1427],
    ['SELECT NVL((SELECT v FROM sema_rows WHERE g = 1), 0) FROM dual', [], 1427],
    ['SELECT (SELECT v FROM sema_rows WHERE g = 2) FROM dual', [], [[30]]],
    ['SELECT (SELECT v FROM sema_rows WHERE g = 5) FROM dual', [], [[null]]],
    ['SELECT (SELECT MAX(v) FROM sema_rows) m FROM dual', [], [[30]]],
    ['SELECT v, (SELECT COUNT(*) FROM sema_rows x WHERE x.g = sema_rows.g) FROM sema_rows ORDER BY v', [],
      [[10, 2], [20, 2], [30, 1]]],
    ['SELECT v FROM sema_rows WHERE v = (SELECT DISTINCT v FROM sema_rows WHERE v = 20)', [], [[20]]],
    ['SELECT v FROM sema_rows WHERE v IN (SELECT v FROM sema_rows WHERE g = 1) ORDER BY v', [], [[10], [20]]],
    ['SELECT COUNT(*) FROM sema_rows WHERE (g, v) = (SELECT 1, 10 FROM dual)', [], [[1]]],
    // Grouping: a column beside an aggregate only when grouped by.
    ['SELECT g, COUNT(*) FROM sema_rows', [], 937],
    ['SELECT sema_rows.g AS k, SUM(v) FROM sema_rows', [], 937],
    ['SELECT g, v, COUNT(*) FROM sema_rows GROUP BY g', [], 979],
    ['SELECT g FROM sema_rows WHERE COUNT(*) > 1', [], 934],
    ['SELECT g, COUNT(*) FROM sema_rows GROUP BY g ORDER BY g', [], [[1, 2], [2, 1]]],
    ['SELECT s.g grp, SUM(s.v) FROM sema_rows s GROUP BY g ORDER BY 1', [], [[1, 30], [2, 30]]],
    ['SELECT COUNT(*), MAX(v) FROM sema_rows', [], [[3, 30]]],
    ['SELECT g, COUNT(*) OVER () FROM sema_rows ORDER BY v', [], [[1, 3], [1, 3], [2, 3]]],
    ['SELECT g, (SELECT COUNT(*) FROM sema_rows) FROM sema_rows ORDER BY v', [], [[1, 3], [1, 3], [2, 3]]],
    ['SELECT COUNT(*) FROM sema_rows HAVING COUNT(*) > 1', [], [[3]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE sema_rows (g NUMBER, v NUMBER)');
    for (const row of [[1, 10], [1, 20], [2, 30]])
      await conn.execute('INSERT INTO sema_rows VALUES (:1, :2)', row);
    try {
      for (const [sql, binds, expected] of cases)
        await expectCase(conn, sql, binds, expected);
    } finally {
      await conn.rollback();
      await conn.execute('DROP TABLE sema_rows');
    }
  });
});

test('answers EXTRACT of a DATE, sequence bounds and constraint errors as Oracle does', async () => {
  const cases = [
    // HOUR, MINUTE and SECOND are fields of a TIMESTAMP, not of a DATE.
    ['SELECT EXTRACT(HOUR FROM d) FROM sema_times', [], 30076],
    ['SELECT EXTRACT(MINUTE FROM SYSDATE) FROM dual', [], 30076],
    ["SELECT EXTRACT(SECOND FROM DATE '2020-01-02') FROM dual", [], 30076],
    ['SELECT EXTRACT(YEAR FROM d), EXTRACT(MONTH FROM d), EXTRACT(DAY FROM d) FROM sema_times', [],
      [[2020, 1, 2]]],
    ['SELECT EXTRACT(HOUR FROM ts), EXTRACT(MINUTE FROM ts) FROM sema_times', [], [[10, 11]]],
    ['SELECT EXTRACT(HOUR FROM CAST(d AS TIMESTAMP)) FROM sema_times', [], [[0]]],
    ['SELECT d + d FROM sema_times', [], 975],
    ['SELECT SYSDATE + SYSDATE FROM dual', [], 975],
    // Sequences stop at MAXVALUE, or start again at MINVALUE with CYCLE.
    ['CREATE SEQUENCE sema_stop MAXVALUE 2 NOCYCLE', [], undefined],
    ['SELECT sema_stop.NEXTVAL FROM dual', [], [[1]]],
    ['SELECT sema_stop.NEXTVAL FROM dual', [], [[2]]],
    ['SELECT sema_stop.NEXTVAL FROM dual', [], 8004],
    ['SELECT sema_stop.CURRVAL FROM dual', [], [[2]]],
    ['CREATE SEQUENCE sema_cycle START WITH 2 MINVALUE 1 MAXVALUE 3 CYCLE NOCACHE', [], undefined],
    ['SELECT sema_cycle.NEXTVAL FROM dual', [], [[2]]],
    ['SELECT sema_cycle.NEXTVAL FROM dual', [], [[3]]],
    ['SELECT sema_cycle.NEXTVAL FROM dual', [], [[1]]],
    ['CREATE SEQUENCE sema_down INCREMENT BY -2 MINVALUE -3', [], undefined],
    ['SELECT sema_down.NEXTVAL FROM dual', [], [[-1]]],
    ['SELECT sema_down.NEXTVAL FROM dual', [], [[-3]]],
    ['SELECT sema_down.NEXTVAL FROM dual', [], 8004],
    ["SELECT sequence_name, min_value, max_value, cycle_flag FROM user_sequences WHERE sequence_name IN ('SEMA_CYCLE', 'SEMA_STOP') ORDER BY 1",
      [], [['SEMA_CYCLE', 1, 3, 'Y'], ['SEMA_STOP', 1, 2, 'N']]],
    ['DROP SEQUENCE sema_stop', [], undefined],
    ['DROP SEQUENCE sema_cycle', [], undefined],
    ['DROP SEQUENCE sema_down', [], undefined],
    // A UNION of two column counts.
    ['SELECT 1, 2 FROM dual UNION SELECT 1 FROM dual', [], 1789],
    ['SELECT 1 FROM dual UNION ALL SELECT 1, 2 FROM dual', [], 1789],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE sema_times (d DATE, ts TIMESTAMP)');
    await conn.execute("INSERT INTO sema_times VALUES (DATE '2020-01-02', TIMESTAMP '2020-01-02 10:11:12.5')");
    try {
      for (const [sql, binds, expected] of cases)
        await expectCase(conn, sql, binds, expected);
    } finally {
      await conn.execute('DROP TABLE sema_times');
    }
  });
  // ORA-02291 and ORA-02292 name the foreign key: its own name, or the one
  // the data dictionary shows for it.
  const keys = [
    ['INSERT INTO sema_named VALUES (1, 9)', 'ORA-02291: integrity constraint (SCOTT.SEMA_NAMED_FK) violated - parent key not found'],
    ['INSERT INTO sema_table VALUES (1, 9)', 'ORA-02291: integrity constraint (SCOTT.SEMA_TABLE_FK) violated - parent key not found'],
    ['UPDATE sema_unnamed SET pid = 9', 'ORA-02291: integrity constraint (SCOTT.SEMA_UNNAMED_FK1) violated - parent key not found'],
    ['DELETE FROM sema_parent', 'ORA-02292: integrity constraint (SCOTT.SEMA_UNNAMED_FK1) violated - child record found'],
    ['UPDATE sema_parent SET id = 2', 'ORA-02292: integrity constraint (SCOTT.SEMA_UNNAMED_FK1) violated - child record found'],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE sema_parent (id NUMBER PRIMARY KEY)');
    await conn.execute('CREATE TABLE sema_named (id NUMBER, pid NUMBER CONSTRAINT sema_named_fk REFERENCES sema_parent)');
    await conn.execute('CREATE TABLE sema_table (id NUMBER, pid NUMBER, CONSTRAINT sema_table_fk FOREIGN KEY (pid) REFERENCES sema_parent (id))');
    await conn.execute('CREATE TABLE sema_unnamed (id NUMBER, pid NUMBER REFERENCES sema_parent)');
    await conn.execute('INSERT INTO sema_parent VALUES (1)');
    await conn.execute('INSERT INTO sema_unnamed VALUES (1, 1)');
    try {
      for (const [sql, message] of keys)
        await assert.rejects(conn.execute(sql), (e) => e.message.split('\n')[0] === message, sql);
      assert.deepStrictEqual((await conn.execute(
        "SELECT constraint_name FROM user_constraints WHERE table_name = 'SEMA_UNNAMED' AND constraint_type = 'R'")).rows,
      [['SEMA_UNNAMED_FK1']]);
    } finally {
      await conn.rollback();
      for (const table of ['sema_named', 'sema_table', 'sema_unnamed', 'sema_parent'])
        await conn.execute(`DROP TABLE ${table}`);
    }
  });
});

// Oracle-semantics probes: key columns, sequences per row, CHAR comparisons,
// lock waits, anchored PL/SQL types, kept queries over a recreated table,
// binds into LOBs, NUMBER and FLOAT storage, refused binds and error numbers.

// A PRIMARY KEY column is NOT NULL, declared with the column or as the
// table's key of one or several columns. Each case: the table, the row,
// then the row count or Oracle's error.
test('refuses NULL in a primary key column with ORA-01400', async () => {
  const cases = [
    ['(id NUMBER PRIMARY KEY)', '(NULL)', 1400],
    ['(id NUMBER PRIMARY KEY)', '(1)', 1],
    ['(id NUMBER CONSTRAINT pkn_pk PRIMARY KEY, v NUMBER)', '(NULL, 1)', 1400],
    ['(id NUMBER, v NUMBER, CONSTRAINT pkn_pk PRIMARY KEY (id))', '(NULL, 1)', 1400],
    ['(a NUMBER, b NUMBER, PRIMARY KEY (a, b))', '(1, NULL)', 1400],
    ['(a NUMBER, b NUMBER, PRIMARY KEY (a, b))', '(1, 2)', 1],
    ["(k VARCHAR2(5) PRIMARY KEY)", "('')", 1400],
    ['(id NUMBER NOT NULL PRIMARY KEY, v NUMBER)', '(NULL, 1)', 1400],
  ];
  await withConnection(main, async (conn) => {
    for (const [columns, row, expected] of cases) {
      await conn.execute(`CREATE TABLE pkn ${columns}`);
      try {
        const sql = `INSERT INTO pkn VALUES ${row}`;
        if (typeof expected === 'number' && expected > 1)
          await assert.rejects(conn.execute(sql), { errorNum: expected }, columns);
        else
          assert.strictEqual((await conn.execute(sql)).rowsAffected, expected, columns);
      } finally {
        await conn.execute('DROP TABLE pkn');
      }
    }
  });
});

// NEXTVAL advances a sequence once per row however often the row names it,
// and CURRVAL in that row is the same value, before or after NEXTVAL; each
// session reads the values it drew. Each case: SQL, then the rows.
test('advances a sequence once per row, NEXTVAL and CURRVAL alike', async () => {
  const [a, b] = await Promise.all([connect(main), connect(main)]);
  try {
    await a.execute('CREATE SEQUENCE rowseq START WITH 10 INCREMENT BY 5');
    await a.execute('CREATE TABLE rowseq_t (x NUMBER, y NUMBER, z NUMBER)');
    const cases = [
      ['SELECT rowseq.NEXTVAL, rowseq.NEXTVAL, rowseq.CURRVAL FROM dual', [[10, 10, 10]]],
      ['SELECT rowseq.CURRVAL, rowseq.NEXTVAL FROM dual', [[15, 15]]],
      ['SELECT rowseq.CURRVAL FROM dual', [[15]]],
      ['SELECT rowseq.NEXTVAL, rowseq.NEXTVAL FROM kinds WHERE id <= 3',
        [[20, 20], [25, 25], [30, 30]]],
    ];
    for (const [sql, rows] of cases)
      await expectCase(a, sql, [], rows);
    await a.execute('INSERT INTO rowseq_t VALUES (rowseq.NEXTVAL, rowseq.NEXTVAL, rowseq.CURRVAL)');
    await a.execute('INSERT INTO rowseq_t SELECT rowseq.NEXTVAL, rowseq.CURRVAL, id FROM kinds WHERE id <= 2');
    await a.executeMany('INSERT INTO rowseq_t VALUES (rowseq.NEXTVAL, rowseq.NEXTVAL, :1)', [[7], [8]]);
    await expectCase(a, 'SELECT x, y, z FROM rowseq_t ORDER BY x', [],
      [[35, 35, 35], [40, 40, 1], [45, 45, 2], [50, 50, 7], [55, 55, 8]]);
    // Another session draws the next value; each keeps its own CURRVAL.
    await expectCase(b, 'SELECT rowseq.NEXTVAL, rowseq.CURRVAL FROM dual', [], [[60, 60]]);
    await expectCase(a, 'SELECT rowseq.CURRVAL FROM dual', [], [[55]]);
    await expectCase(a, 'SELECT rowseq.NEXTVAL, rowseq.CURRVAL FROM dual', [], [[65, 65]]);
  } finally {
    await a.execute('DROP TABLE rowseq_t').catch(() => {});
    await a.execute('DROP SEQUENCE rowseq');
    await Promise.all([a.close(), b.close()]);
  }
});

// Oracle compares blank-padded only when both sides are CHAR: CHAR columns
// and text literals. A CHAR column beside a text bind or a VARCHAR2 column
// compares as it is stored, padded. Each case: SQL, binds, then the rows.
test('compares CHAR blank-padded only with CHAR columns and text literals', async () => {
  const cases = [
    ['SELECT COUNT(*) FROM chars WHERE c5 = :1', ['ab'], [[0]]],
    ['SELECT COUNT(*) FROM chars WHERE c5 = :1', ['ab   '], [[1]]],
    ['SELECT COUNT(*) FROM chars WHERE :1 = c5', ['ab'], [[0]]],
    ['SELECT COUNT(*) FROM chars t WHERE t.c5 = :1', ['ab'], [[0]]],
    ["SELECT COUNT(*) FROM chars WHERE c5 = 'ab'", [], [[1]]],
    ['SELECT COUNT(*) FROM chars WHERE c5 = v5', [], [[0]]],
    ['SELECT COUNT(*) FROM chars WHERE v5 = c5', [], [[0]]],
    ['SELECT COUNT(*) FROM chars WHERE c5 = c7', [], [[1]]],
    ['SELECT COUNT(*) FROM chars a, chars b WHERE a.c5 = b.v5', [], [[0]]],
    ["SELECT CASE WHEN 'a' = 'a ' THEN 1 ELSE 0 END FROM dual", [], [[1]]],
    ["SELECT COUNT(*) FROM dual WHERE 'a  ' = 'a'", [], [[1]]],
    ["SELECT COUNT(*) FROM dual WHERE 'a ' > 'a'", [], [[0]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE chars (c5 CHAR(5), v5 VARCHAR2(5), c7 CHAR(7))');
    try {
      await conn.execute("INSERT INTO chars VALUES ('ab', 'ab', 'ab')");
      for (const [sql, binds, expected] of cases)
        await expectCase(conn, sql, binds, expected);
      // A block's statement compares as the same statement sent alone.
      await conn.execute("BEGIN UPDATE chars SET v5 = 'x' WHERE c5 = 'ab'; END;");
      await expectCase(conn, 'SELECT v5 FROM chars', [], [['x']]);
    } finally {
      await conn.execute('DROP TABLE chars');
    }
  });
});

// FOR UPDATE WAIT n gives up with ORA-30006 once n seconds passed without
// the row's holder ending its transaction; SKIP LOCKED returns, and locks,
// the rows no other session locks, at once.
test('ends FOR UPDATE WAIT n with ORA-30006 and skips locked rows with SKIP LOCKED', async () => {
  const [a, b] = await Promise.all([connect(main), connect(main)]);
  try {
    await a.execute('CREATE TABLE lockq (id NUMBER PRIMARY KEY, v VARCHAR2(5))');
    await a.execute("INSERT INTO lockq SELECT id, 'q' FROM kinds WHERE id <= 3", [], { autoCommit: true });
    await a.execute('SELECT id FROM lockq WHERE id = 2 FOR UPDATE');
    const started = Date.now();
    await assert.rejects(b.execute('SELECT id FROM lockq WHERE id = 2 FOR UPDATE WAIT 1'),
      { errorNum: 30006 });
    // The upper bound the statement promises: one second of waiting, with
    // room for a loaded machine; the old server waited without end.
    assert.ok(Date.now() - started < 3000, `WAIT 1 took ${Date.now() - started} ms`);
    const cases = [
      ['SELECT id FROM lockq ORDER BY id FOR UPDATE SKIP LOCKED', [[1], [3]]],
      ['SELECT id FROM lockq WHERE id = 2 FOR UPDATE SKIP LOCKED', []],
      ['SELECT id FROM lockq WHERE id = 2 FOR UPDATE NOWAIT', 54],
    ];
    for (const [sql, expected] of cases)
      await expectCase(b, sql, [], expected);
    // b holds rows 1 and 3 now: a skips them in turn.
    await expectCase(a, 'SELECT id FROM lockq ORDER BY id FOR UPDATE SKIP LOCKED', [], [[2]]);
    // A wait that its holder ends in time reads the row.
    const waiting = b.execute('SELECT v FROM lockq WHERE id = 2 FOR UPDATE WAIT 100');
    await a.rollback();
    assert.deepStrictEqual((await waiting).rows, [['q']]);
    await b.rollback();
  } finally {
    await a.execute('DROP TABLE lockq');
    await Promise.all([a.close(), b.close()]);
  }
});

// A variable declared table.column%TYPE or variable%TYPE keeps what that
// type keeps. Each case: the declaration's type, the value, then the value
// held or Oracle's error.
test('constrains PL/SQL variables declared with %TYPE', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE anchored (vc10 VARCHAR2(10), n52 NUMBER(5,2), c3 CHAR(3))');
    try {
      const cases = [
        ['anchored.vc10%TYPE', "'abcdefghijk'", 6502],
        ['anchored.vc10%TYPE', "'abcdefghij'", 'abcdefghij'],
        ['scott.anchored.vc10%TYPE', "'abcdefghijk'", 6502],
        ['anchored.n52%TYPE', '1.005', '1.01'],
        ['anchored.n52%TYPE', '1000', 6502],
        ['anchored.c3%TYPE', "'a'", 'a  '],
        ['w%TYPE', "'abcdef'", 6502],
      ];
      for (const [type, value, expected] of cases) {
        const block = `DECLARE w VARCHAR2(5); v ${type} := ${value}; BEGIN :o := TO_CHAR(v); END;`;
        const binds = { o: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 40 } };
        if (typeof expected === 'number')
          await assert.rejects(conn.execute(block, binds), { errorNum: expected }, type);
        else
          assert.strictEqual((await conn.execute(block, binds)).outBinds.o, expected, type);
      }
    } finally {
      await conn.execute('DROP TABLE anchored');
    }
  });
});

// Bytes bound where a CLOB goes are stored as their hex digits, as Oracle
// converts RAW to text. Each case: the statement, its bind, then the CLOB.
test('stores a BUFFER bound into a CLOB column as its hex digits', async () => {
  const cases = [
    ['INSERT INTO rawclob (id, c) VALUES (1, :1)', [Buffer.from([1, 2, 0xab])], '0102AB'],
    ['UPDATE rawclob SET c = :1 WHERE id = 1', [Buffer.from('abc')], '616263'],
    ['UPDATE rawclob SET c = :1 WHERE id = 1', [{ val: null, type: oracledb.BUFFER }], null],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE rawclob (id NUMBER, c CLOB)');
    try {
      for (const [sql, binds, expected] of cases) {
        await conn.execute(sql, binds);
        await expectCase(conn, 'SELECT c FROM rawclob', [], [[expected]],
          { fetchInfo: { C: { type: oracledb.STRING } } });
      }
    } finally {
      await conn.execute('DROP TABLE rawclob');
    }
  });
});

// FLOAT(p) keeps the decimal digits p binary digits hold (p times 0.30103,
// rounded up), NUMBER(p,-s) rounds to 10^s. Each case: the column, the value,
// then the value kept (as TO_CHAR writes it) or Oracle's error.
test('keeps FLOAT(p) to its binary precision and NUMBER(p,-s) to tens', async () => {
  const cases = [
    ['f10', '123456789', '123500000'],
    ['f10', '0.000123456', '.0001235'],
    ['f10', '-98765', '-98770'],
    ['f', '123456789', '123456789'],
    ['f63', '1234567890123456789012', '1234567890123456789000'],
    ['n', '12345', '12300'],
    ['n', '12351', '12400'],
    ['n', '9999999', 1438],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE floats (f10 FLOAT(10), f FLOAT, f63 FLOAT(63), n NUMBER(5,-2))');
    try {
      for (const [column, value, expected] of cases) {
        await conn.execute('DELETE FROM floats');
        const insert = `INSERT INTO floats (${column}) VALUES (${value})`;
        if (typeof expected === 'number') {
          await assert.rejects(conn.execute(insert), { errorNum: expected }, insert);
          continue;
        }
        await conn.execute(insert);
        await expectCase(conn, `SELECT TO_CHAR(${column}) FROM floats`, [], [[expected]]);
      }
    } finally {
      await conn.execute('DROP TABLE floats');
    }
  });
});

// Errors an application's handling is tested against, with Oracle's numbers.
// Each case: SQL, then Oracle's error.
test('raises Oracle\'s error numbers for NULL updates and other refused forms', async () => {
  const cases = [
    ["UPDATE errnums SET nn = '' WHERE id = 1", 1407],
    ['UPDATE errnums SET nn = NULL', 1407],
    ['INSERT INTO errnums (id, nn) VALUES (2, NULL)', 1400],
    ['SELECT :ROWID FROM dual', 1745],
    ['SELECT :select FROM dual', 1745],
    ["ALTER SESSION SET TIME_ZONE = '+99:99'", 1874],
    ["ALTER SESSION SET TIME_ZONE = '+05:75'", 1875],
    ["ALTER SESSION SET TIME_ZONE = '+00:00'", undefined],
    ["SELECT CASE WHEN 1 = 1 THEN 1 ELSE 'a' END FROM dual", 932],
    ["SELECT CASE id WHEN 1 THEN 'a' WHEN 2 THEN 2 END FROM errnums", 932],
    ["SELECT CASE WHEN 1 = 1 THEN 'a' ELSE CASE WHEN 1 = 2 THEN 'b' END END FROM dual", [['a']]],
    ["SELECT CASE WHEN 1 = 1 THEN 1 WHEN 1 = 2 THEN NULL ELSE '' END FROM dual", [[1]]],
    ["SELECT 1 FROM dual UNION SELECT 'a' FROM dual", 1790],
    ["SELECT 'a', 1 FROM dual UNION ALL SELECT 'b', 'c' FROM dual", 1790],
    ["SELECT 1 FROM dual MINUS SELECT 2 FROM dual UNION SELECT 'a' FROM dual", 1790],
    ["SELECT 'a', 1 FROM dual UNION SELECT 'b', NULL FROM dual ORDER BY 1", [['a', 1], ['b', null]]],
    ['INSERT INTO errnums VALUES (3)', 947],
    ["INSERT INTO errnums VALUES (3, 'c', 4)", 913],
    ['INSERT INTO errnums (id) VALUES (3, 4)', 913],
    ["INSERT INTO errnums (id, nn) VALUES (3)", 947],
    ['INSERT INTO errnums (id, nocol) VALUES (3, 4)', 904],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE errnums (id NUMBER, nn VARCHAR2(5) NOT NULL)');
    try {
      await conn.execute("INSERT INTO errnums VALUES (1, 'a')");
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, sql.includes(':') && !sql.includes("'") ? [1] : [], expected);
      await expectCase(conn, 'SELECT :"ROWID" FROM dual', [7], [[7]]);
    } finally {
      await conn.execute('DROP TABLE errnums');
    }
  });
});

// UTL_RAW's casts of BINARY_FLOAT and BINARY_INTEGER (big-endian unless told
// 2, little-endian) and TRUNC to the ISO week's Monday. Each case: SQL, rows.
test('casts floats and integers to RAW and truncates dates to the ISO week', async () => {
  const cases = [
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_FLOAT(1.5)) FROM dual', [['3FC00000']]],
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_FLOAT(1.5, 2)) FROM dual', [['0000C03F']]],
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_INTEGER(1)) FROM dual', [['00000001']]],
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_INTEGER(-2)) FROM dual', [['FFFFFFFE']]],
    ['SELECT RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_INTEGER(258, 2)) FROM dual', [['02010000']]],
    ["SELECT TO_CHAR(TRUNC(DATE '2024-01-31', 'IW'), 'YYYY-MM-DD') FROM dual", [['2024-01-29']]],
    ["SELECT TO_CHAR(TRUNC(DATE '2024-01-28', 'iw'), 'YYYY-MM-DD') FROM dual", [['2024-01-22']]],
    ["SELECT TO_CHAR(TRUNC(DATE '2024-01-29', 'IW'), 'YYYY-MM-DD') FROM dual", [['2024-01-29']]],
    ["SELECT TO_CHAR(TRUNC(DATE '1970-01-01', 'IW'), 'YYYY-MM-DD') FROM dual", [['1969-12-29']]],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, rows] of cases)
      await expectCase(conn, sql, [], rows);
    const block = 'BEGIN :o := RAWTOHEX(UTL_RAW.CAST_FROM_BINARY_INTEGER(16)); END;';
    assert.strictEqual((await conn.execute(block,
      { o: { dir: oracledb.BIND_OUT, type: oracledb.STRING, maxSize: 20 } })).outBinds.o, '00000010');
  });
});

// A bind's type is checked against its column whatever its value: a NULL of
// a type the column refuses is ORA-00932 as a value of it is, and so is a
// RETURNING target of a type the returned column does not convert to; the
// row is not stored. Each case: the statement, the binds.
test('refuses NULL binds and RETURNING targets of a type their columns refuse', async () => {
  const nullOf = (type) => ({ val: null, type });
  const out = (type) => ({ dir: oracledb.BIND_OUT, type, maxSize: 100 });
  const refused = [
    ['INSERT INTO nulltypes (n) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (fl) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (bf) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (bd) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (dt) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (ts) VALUES (:v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, n) VALUES (1, :v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, n) VALUES (1, NULL) RETURNING n INTO :o', { o: out(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, dt) VALUES (1, NULL) RETURNING dt INTO :o', { o: out(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, c) VALUES (1, NULL) RETURNING c INTO :o', { o: out(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, tz) VALUES (1, NULL) RETURNING tz INTO :o', { o: out(oracledb.NUMBER) }],
  ];
  const taken = [
    ['INSERT INTO nulltypes (id, r) VALUES (2, :v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, b) VALUES (3, :v)', { v: nullOf(oracledb.BUFFER) }],
    ['INSERT INTO nulltypes (id, n) VALUES (4, :v)', { v: nullOf(oracledb.STRING) }],
    ['INSERT INTO nulltypes (id, dt) VALUES (5, :v)', { v: nullOf(oracledb.STRING) }],
    ['INSERT INTO nulltypes (id, vc) VALUES (6, NULL) RETURNING vc INTO :o', { o: out(oracledb.STRING) }],
    ['INSERT INTO nulltypes (id, n) VALUES (7, NULL) RETURNING n INTO :o', { o: out(oracledb.STRING) }],
    ['INSERT INTO nulltypes (id, ch) VALUES (8, NULL) RETURNING ch INTO :o', { o: out(oracledb.BUFFER) }],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE nulltypes (id NUMBER, n NUMBER, fl FLOAT, bf BINARY_FLOAT, ' +
      'bd BINARY_DOUBLE, dt DATE, ts TIMESTAMP, tz TIMESTAMP WITH TIME ZONE, ch CHAR(3), ' +
      'vc VARCHAR2(3), c CLOB, r RAW(4), b BLOB)');
    try {
      for (const [sql, binds] of refused)
        await assert.rejects(conn.execute(sql, binds, { autoCommit: true }), { errorNum: 932 }, sql);
      for (const [sql, binds] of taken)
        await conn.execute(sql, binds, { autoCommit: true });
      assert.deepStrictEqual((await conn.execute('SELECT id FROM nulltypes ORDER BY id')).rows,
        [[2], [3], [4], [5], [6], [7], [8]]);
    } finally {
      await conn.execute('DROP TABLE nulltypes');
    }
  });
});

// A BLOB parameter takes no NULL bound as text or bytes (PLS-00306 in
// ORA-06550, nothing inserted); a NULL BLOB and bytes it does take.
test('refuses a NULL of text or bytes as a BLOB argument', async () => {
  const cases = [
    [{ val: null, type: oracledb.STRING }, 6550],
    [{ val: null, type: oracledb.BUFFER }, 6550],
    [{ val: null, type: oracledb.BLOB }, 1],
    [{ val: Buffer.from('ab'), type: oracledb.BUFFER }, 1],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE blobargs (b BLOB)');
    try {
      await conn.execute('CREATE OR REPLACE PROCEDURE blobarg(b IN BLOB) AS BEGIN ' +
        'INSERT INTO blobargs VALUES (b); END;');
      let inserted = 0;
      for (const [bind, expected] of cases) {
        const run = conn.execute('BEGIN blobarg(:b); END;', { b: bind });
        if (expected === 6550) {
          await assert.rejects(run, (e) => e.errorNum === 6550 &&
            /line 1, column 7:\nPLS-00306: .* 'BLOBARG'/.test(e.message),
            String(bind.type));
        } else {
          await run;
          inserted += expected;
        }
      }
      assert.deepStrictEqual((await conn.execute('SELECT COUNT(*) FROM blobargs')).rows, [[inserted]]);
    } finally {
      await conn.execute('DROP TABLE blobargs');
      await conn.execute('DROP PROCEDURE blobarg');
    }
  });
});

// NVL converts its second argument to the type of its first, NULL or not.
// Each case: SQL, Oracle's error or rows.
test('converts NVL\'s second argument to the type of its first', async () => {
  const cases = [
    ["SELECT NVL(CAST(NULL AS NUMBER), 'x') FROM dual", 1722],
    ["SELECT NVL(CAST(NULL AS NUMBER(5)), 'x') FROM dual", 1722],
    ["SELECT NVL(1, 'x') FROM dual", 1722],
    ["SELECT nvl(cast(null as binary_double), 'x') FROM dual", 1722],
    ["SELECT NVL(CAST(NULL AS VARCHAR2(3)), 'x') FROM dual", [['x']]],
    ["SELECT NVL(NULL, 'x') FROM dual", [['x']]],
    ["SELECT NVL(CAST(NULL AS NUMBER), 5) FROM dual", [[5]]],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, expected] of cases)
      await expectCase(conn, sql, [], expected);
  });
});

// A client defines a query's LOB columns once, to take them as text or
// bytes, and re-executes its kept cursor of the same text after the table
// was dropped and created anew: the server parses the text again and the
// rows still come as the client defined them. Each case: the table's columns
// in each run, the query, the fetch settings, the rows of run R.
test('fetches the LOBs of a kept query as defined after its table is created anew', async () => {
  const text = (r) => `${r}`.padEnd(40000, 'c'); // longer than a string column's most
  const bytes = (r) => Buffer.alloc(40000, r + 1);
  const table = 'num NUMBER, content CLOB, data BLOB';
  const asText = { fetchAsString: [oracledb.CLOB] };
  const asBoth = { fetchAsString: [oracledb.CLOB], fetchAsBuffer: [oracledb.BLOB] };
  const cases = [
    [[table, table], 'SELECT content FROM kept_lob', asText, (r) => [[text(r)]]],
    [[table, table], 'SELECT content, num FROM kept_lob', asText, (r) => [[text(r), r]]],
    [[table, table], 'SELECT * FROM kept_lob', asBoth, (r) => [[r, text(r), bytes(r)]]],
    [[table, table], 'SELECT data FROM kept_lob', { fetchAsBuffer: [oracledb.BLOB],
      fetchArraySize: 1, prefetchRows: 0 }, (r) => [[bytes(r)]]],
    [[table, 'num VARCHAR2(5), content CLOB, data BLOB, extra NUMBER DEFAULT 7'],
      'SELECT * FROM kept_lob', asBoth,
      (r) => [r === 0 ? [0, text(0), bytes(0)] : ['1', text(1), bytes(1), 7]]],
  ];
  await withConnection(main, async (conn) => {
    for (const [tables, sql, settings, rows] of cases) {
      for (const [r, columns] of tables.entries()) {
        await conn.execute(`CREATE TABLE kept_lob (${columns})`);
        await conn.execute('INSERT INTO kept_lob (num, content, data) VALUES (:1, :2, :3)',
          [r, text(r), bytes(r)]);
        oracledb.fetchAsString = settings.fetchAsString || [];
        oracledb.fetchAsBuffer = settings.fetchAsBuffer || [];
        try {
          const result = await conn.execute(sql, [], { keepInStmtCache: true,
            fetchArraySize: settings.fetchArraySize, prefetchRows: settings.prefetchRows });
          assert.deepStrictEqual(result.rows, rows(r), `${sql} run ${r + 1}`);
        } finally {
          oracledb.fetchAsString = [];
          oracledb.fetchAsBuffer = [];
        }
        await conn.execute('DROP TABLE kept_lob PURGE');
      }
    }
  });
});

// A parse error stands where the parse found it: err.offset counts the
// characters before it (a PL/SQL error the same place as its line and
// column), also through the server's rewriting of a statement; errors found
// while running stand at 0. Each case: the statement, Oracle's error, its
// offset.
test('places parse errors at their offset in the statement and run-time errors at 0', async () => {
  const cases = [
    ['begin t_Missing; end;', 6550, 6],
    ['begin\n  null;\n  t_Missing;\nend;', 6550, 16],
    ['SELECT * FROM no_such_table', 942, 14],
    ['SELECT * FROM "offsets"', 942, 14],
    ['DELETE FROM no_such_table', 942, 12],
    ['SELECT no_such_col FROM dual', 904, 7],
    [`SELECT${' '.repeat(300)}no_such_col FROM dual`, 904, 306],
    ['UPDATE offsets SET no_such_col = 1', 904, 19],
    ['INSERT INTO offsets (id, no_such_col) VALUES (2, 3)', 904, 25],
    ["SELECT * FROM dual WHERE 'é' = 'é' AND no_such_col = 1", 904, 39],
    ['SELECT id, CURSOR(SELECT 1 FROM dual) FROM offsets WHERE no_such_col = 1', 904, 57],
    ["SELECT 'abc FROM dual", 1756, 7],
    ['DELETE FROM (SELECT id offsets)', 923, 30],
    ['MERGE offsets USING dual ON (1 = 1) WHEN MATCHED THEN UPDATE SET id = 1', 925, 6],
    ['CREATE SYNONYM offsets_syn FOR offsets extra', 933, 39],
    ['SELECT id, COUNT(*) FROM offsets', 937, 7],
    ['SELECT id, name FROM offsets GROUP BY id', 979, 11],
    ['SELECT 1 FROM dual; SELECT 2 FROM dual', 911, 18],
    ["INSERT INTO offsets VALUES (1, 'a')", 1, 0],
    ['DECLARE v NUMBER; BEGIN SELECT 1 INTO v FROM dual WHERE 1 = 0; END;', 1403, 0],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE offsets (id NUMBER PRIMARY KEY, name VARCHAR2(10))');
    try {
      await conn.execute("INSERT INTO offsets VALUES (1, 'a')");
      for (const [sql, errorNum, offset] of cases)
        await assert.rejects(conn.execute(sql), { errorNum, offset }, sql);
    } finally {
      await conn.execute('DROP TABLE offsets');
    }
  });
  // The offset stands at one place of the error for every field version.
  for (const version of [6, 16]) {
    const srv = await startServer(['--field-version', String(version)]);
    await withConnection(srv, async (conn) => {
      for (const [sql, errorNum, offset] of cases.slice(0, 7))
        await assert.rejects(conn.execute(sql), { errorNum, offset }, `${version}: ${sql}`);
    });
    srv.proc.stdin.end();
  }
});

// ---------------------------------------------------------------------------
// Statements the server carries out as Oracle does or refuses with Oracle's
// error, never takes and drops: RETURNING into bytes, ALTER TABLE, DROP and
// TRUNCATE of a referenced table, the dictionary, errors of DDL.

// A CHAR or NCHAR column returned into a BUFFER converts as its hex digits
// (NULL stays NULL); text that is no hex is ORA-01465 and the row goes with
// the statement. Each case: column, value, the returned value or error.
test('returns CHAR and NCHAR columns into BUFFER targets as their hex digits', async () => {
  const cases = [
    ['ch', null, [null]],
    ['ch', 'ab12', [Buffer.from([0xab, 0x12])]],
    ['ch', 'abcs', 1465],
    ['nc', null, [null]],
    ['nc', '00ff', [Buffer.from([0x00, 0xff])]],
    ['nc', 'abcs', 1465],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE retraw (id NUMBER, ch CHAR(4), nc NCHAR(4))');
    try {
      const kept = [];
      for (const [i, [column, value, expected]] of cases.entries()) {
        const run = conn.execute(`INSERT INTO retraw (id, ${column}) VALUES (:i, :v) ` +
          `RETURNING ${column} INTO :o`, { i, v: value,
          o: { dir: oracledb.BIND_OUT, type: oracledb.BUFFER, maxSize: 10 } }, { autoCommit: true });
        if (typeof expected === 'number') {
          await assert.rejects(run, { errorNum: expected }, `${column} ${value}`);
          continue;
        }
        assert.deepStrictEqual((await run).outBinds.o, expected, `${column} ${value}`);
        kept.push([i]);
      }
      assert.deepStrictEqual((await conn.execute('SELECT id FROM retraw ORDER BY id')).rows, kept);
    } finally {
      await conn.execute('DROP TABLE retraw');
    }
  });
});

// ALTER TABLE MODIFY checks the rows as Oracle does, then keeps the new
// definition: later rows are held to it and the dictionary shows it. Each
// case: statement, the error or undefined.
test('checks the rows of ALTER TABLE MODIFY and holds later rows to the new definition', async () => {
  const cases = [
    ['ALTER TABLE modt MODIFY (c NOT NULL)', 2296],
    ['ALTER TABLE modt MODIFY (d VARCHAR2(3))', 1441],
    ['ALTER TABLE modt MODIFY (n NUMBER(2))', 1440],
    ['ALTER TABLE modt MODIFY (d NUMBER)', 1439],
    ['ALTER TABLE modt MODIFY (nn NOT NULL)', 1442],
    ['ALTER TABLE modt MODIFY (c NULL)', 1451],
    ['ALTER TABLE modt MODIFY (id NULL)', 1451],
    ['ALTER TABLE modt MODIFY (nocol NOT NULL)', 904],
    ['ALTER TABLE modt MODIFY (c DEFAULT 1)', 3001],
    ['ALTER TABLE modt MODIFY (e NUMBER(2))', undefined],
    ['ALTER TABLE modt MODIFY (d VARCHAR2(6))', undefined],
    ['ALTER TABLE modt MODIFY n NUMBER(7)', undefined],
    ["UPDATE modt SET c = 'v'", undefined],
    ['ALTER TABLE modt MODIFY (c NOT NULL, nn NULL)', undefined],
    ["INSERT INTO modt (id, c, nn) VALUES (2, NULL, 'y')", 1400],
    ["INSERT INTO modt (id, c, d) VALUES (3, 'v', 'abcdefg')", 12899],
    ["INSERT INTO modt (id, c, e) VALUES (4, 'v', 123)", 1438],
    ["INSERT INTO modt (id, c, n) VALUES (5, 'v', 1234567)", undefined],
    ["INSERT INTO modt (id, c, nn) VALUES (6, 'v', NULL)", undefined],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE modt (id NUMBER PRIMARY KEY, c VARCHAR2(10), n NUMBER(5), ' +
      'e NUMBER(5), d VARCHAR2(10), nn VARCHAR2(5) NOT NULL)');
    try {
      await conn.execute("INSERT INTO modt (id, n, d, nn) VALUES (1, 12345, 'abcdef', 'x')");
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
      assert.deepStrictEqual((await conn.execute('SELECT column_name, data_type, data_length, ' +
        "data_precision, nullable FROM user_tab_columns WHERE table_name = 'MODT' " +
        'ORDER BY column_id')).rows, [
        ['ID', 'NUMBER', 22, null, 'N'], ['C', 'VARCHAR2', 10, null, 'N'],
        ['N', 'NUMBER', 22, 7, 'Y'], ['E', 'NUMBER', 22, 2, 'Y'], ['D', 'VARCHAR2', 6, null, 'Y'],
        ['NN', 'VARCHAR2', 5, null, 'Y']]);
      assert.deepStrictEqual((await conn.execute('SELECT id, n, d FROM modt ORDER BY id')).rows,
        [[1, 12345, 'abcdef'], [5, 1234567, null], [6, null, null]]);
    } finally {
      await conn.execute('DROP TABLE modt');
    }
  });
});

// A table other tables' foreign keys refer to is neither truncated
// (ORA-02266) nor dropped (ORA-02449) unless CASCADE CONSTRAINTS drops those
// keys; its own key does not count. Each case: statement, rows or error.
test('refuses TRUNCATE and DROP of a table others refer to, and drops their keys on CASCADE CONSTRAINTS', async () => {
  const cases = [
    ['TRUNCATE TABLE fkp', 2266],
    ['DROP TABLE fkp', 2449],
    ['DROP TABLE fkp PURGE', 2449],
    ['SELECT (SELECT count(*) FROM fkp), (SELECT p FROM fkn) FROM dual', [[1, 1]]],
    ['TRUNCATE TABLE fks', undefined],
    ['SELECT count(*) FROM fks', [[0]]],
    ['DROP TABLE fkp CASCADE CONSTRAINTS', undefined],
    ["SELECT count(*) FROM user_constraints WHERE constraint_type = 'R' " +
      "AND table_name IN ('FKC', 'FKN')", [[0]]],
    ['INSERT INTO fkc VALUES (2, 99)', undefined],
    ['SELECT id, p FROM fkc ORDER BY id', [[1, 1], [2, 99]]],
  ];
  await withConnection(main, async (conn) => {
    for (const sql of ['CREATE TABLE fkp (id NUMBER PRIMARY KEY)',
      'CREATE TABLE fkc (id NUMBER, p NUMBER REFERENCES fkp)',
      'CREATE TABLE fkn (id NUMBER, p NUMBER, FOREIGN KEY (p) REFERENCES fkp ON DELETE SET NULL)',
      'CREATE TABLE fks (id NUMBER PRIMARY KEY, up NUMBER REFERENCES fks)',
      'INSERT INTO fkp VALUES (1)', 'INSERT INTO fkc VALUES (1, 1)', 'INSERT INTO fkn VALUES (1, 1)',
      'INSERT INTO fks VALUES (1, NULL)', 'INSERT INTO fks VALUES (2, 1)'])
      await conn.execute(sql, [], { autoCommit: true });
    try {
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
    } finally {
      for (const table of ['fkc', 'fkn', 'fks', 'fkp'])
        await conn.execute(`BEGIN EXECUTE IMMEDIATE 'DROP TABLE ${table} CASCADE CONSTRAINTS'; ` +
          'EXCEPTION WHEN OTHERS THEN NULL; END;');
    }
  });
});

// The dictionary shows an INTEGER column as a NUMBER of no precision and
// scale 0, a sequence's cache (20 unless given), and a constraint dropped by
// its name is gone. Each case: statement, rows or error.
test('shows INTEGER columns and sequence caches as Oracle does and drops constraints by name', async () => {
  const cases = [
    ["SELECT column_name, data_precision, data_scale FROM user_tab_columns WHERE table_name = 'DICTI' " +
      'ORDER BY column_id', [['I', null, 0], ['S', null, 0], ['N', 38, 0]]],
    ["SELECT sequence_name, cache_size FROM user_sequences WHERE sequence_name LIKE 'DSEQ%' " +
      'ORDER BY 1', [['DSEQ1', 20], ['DSEQ2', 50], ['DSEQ3', 0]]],
    ['INSERT INTO dicti (i) VALUES (-1)', 2290],
    ['ALTER TABLE dicti DROP CONSTRAINT dicti_ck', undefined],
    ['INSERT INTO dicti (i) VALUES (-1)', undefined],
    ['ALTER TABLE dicti DROP CONSTRAINT dicti_ck', 2443],
    ['CREATE UNIQUE INDEX dicti_u ON dicti (s)', 1452],
  ];
  await withConnection(main, async (conn) => {
    for (const sql of ['CREATE TABLE dicti (i INTEGER CONSTRAINT dicti_ck CHECK (i > 0), ' +
      's SMALLINT, n NUMBER(38))', 'INSERT INTO dicti (s) VALUES (1)', 'INSERT INTO dicti (s) VALUES (1)',
    'CREATE SEQUENCE dseq1', 'CREATE SEQUENCE dseq2 CACHE 50', 'CREATE SEQUENCE dseq3 NOCACHE'])
      await conn.execute(sql);
    try {
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
    } finally {
      for (const sql of ['DROP TABLE dicti', 'DROP SEQUENCE dseq1', 'DROP SEQUENCE dseq2',
        'DROP SEQUENCE dseq3'])
        await conn.execute(sql);
    }
  });
});
// Named keys and checks keep their names: the dictionary lists them (with a
// check's condition and a foreign key's columns), and ORA-00001 names the
// key that was violated, a key of no name by the name the dictionary shows.
// Each case: statement, rows or error text.
test('keeps the names of named keys and checks in the dictionary and in ORA-00001', async () => {
  const cases = [
    ["SELECT constraint_name, constraint_type, search_condition, r_constraint_name " +
      "FROM user_constraints WHERE table_name IN ('NKP', 'NKC') AND constraint_type <> 'C' " +
      'OR constraint_name = \'NKP_CK\' ORDER BY 1', [
      ['NKC_FK', 'R', null, 'NKP_KEY'], ['NKC_RFK', 'R', null, 'NKP_KEY'], ['NKP_CK', 'C', 'v > 0', null],
      ['NKP_KEY', 'P', null, null], ['NKP_U1', 'U', null, null], ['NKP_UK2', 'U', null, null],
      ['NKP_VW', 'U', null, null]]],
    ["SELECT constraint_name, column_name, position FROM user_cons_columns " +
      "WHERE table_name IN ('NKP', 'NKC') ORDER BY 1, 3", [
      ['NKC_FK', 'PID', 1], ['NKC_RFK', 'R', 1], ['NKP_KEY', 'ID', 1], ['NKP_U1', 'U', 1],
      ['NKP_UK2', 'X', 1], ['NKP_VW', 'V', 1], ['NKP_VW', 'W', 2]]],
    ["INSERT INTO nkp VALUES (1, 'b', 2, 1, 2)", 'ORA-00001: unique constraint (SCOTT.NKP_KEY) violated'],
    ["INSERT INTO nkp VALUES (2, 'a', 2, 1, 3)", 'ORA-00001: unique constraint (SCOTT.NKP_U1) violated'],
    ["INSERT INTO nkp VALUES (3, 'c', 1, 1, 4)", 'ORA-00001: unique constraint (SCOTT.NKP_VW) violated'],
    ["INSERT INTO nkp VALUES (4, 'd', 2, 1, 1)", 'ORA-00001: unique constraint (SCOTT.NKP_UK2) violated'],
    ["UPDATE nkp SET u = 'a' WHERE id = 5", 'ORA-00001: unique constraint (SCOTT.NKP_U1) violated'],
  ];
  await withConnection(main, async (conn) => {
    for (const sql of ['CREATE TABLE nkp (id NUMBER CONSTRAINT nkp_key PRIMARY KEY, ' +
      'u VARCHAR2(5) CONSTRAINT nkp_u1 UNIQUE, v NUMBER, w NUMBER, x NUMBER UNIQUE, ' +
      'CONSTRAINT nkp_vw UNIQUE (v, w), CONSTRAINT nkp_ck CHECK (v > 0))',
    'CREATE TABLE nkc (id NUMBER, pid NUMBER CONSTRAINT nkc_fk REFERENCES nkp, r NUMBER, ' +
      'CONSTRAINT nkc_rfk FOREIGN KEY (r) REFERENCES nkp)',
    "INSERT INTO nkp VALUES (1, 'a', 1, 1, 1)", "INSERT INTO nkp VALUES (5, 'e', 5, 1, 5)"])
      await conn.execute(sql);
    try {
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
    } finally {
      for (const sql of ['DROP TABLE nkc', 'DROP TABLE nkp'])
        await conn.execute(sql);
    }
  });
});

// Runs the Setup statements, the cases (statement, then rows or error as
// expectCase takes them), then drops the Tables whatever happened.
async function withTables(setup, cases, tables) {
  await withConnection(main, async (conn) => {
    try {
      for (const sql of setup)
        await conn.execute(sql);
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
    } finally {
      for (const table of tables)
        await conn.execute(`BEGIN EXECUTE IMMEDIATE 'DROP TABLE ${table} CASCADE CONSTRAINTS'; ` +
          'EXCEPTION WHEN OTHERS THEN NULL; END;');
    }
  });
}

// A key of no name of its own gets one no other constraint of the schema
// has (the next number where TABLE_FKn or TABLE_UKn is taken), and keeps
// it whatever DDL follows (a column added, an index made, the table that
// held the other name dropped); a name given that another constraint of the
// schema has is refused with ORA-02264.
test('names keys of no name apart from every other constraint, and for good', async () => {
  const names = "SELECT constraint_name, column_name FROM user_cons_columns WHERE table_name IN ('GNC', 'GNU') " +
    'AND position IS NOT NULL ORDER BY 1';
  const after = [['GNC_FK2', 'P'], ['GNC_FK3', 'Q'], ['GNC_FK4', 'R'], ['GNU_PK2', 'ID'], ['GNU_UK1', 'U']];
  const cases = [
    [names, [['GNC_FK2', 'P'], ['GNC_FK3', 'Q'], ['GNU_PK2', 'ID'], ['GNU_UK1', 'U']]],
    ['SELECT count(*) - count(DISTINCT constraint_name) FROM user_constraints', [[0]]],
    ['ALTER TABLE gnc ADD (r NUMBER REFERENCES gnp)', undefined],
    ['CREATE INDEX gnu_x ON gnu (id, u)', undefined],
    ['DROP TABLE gno', undefined],
    [names, after],
    ["SELECT index_name FROM user_indexes WHERE table_name = 'GNU' ORDER BY 1", [['GNU_PK2'], ['GNU_UK1'], ['GNU_X']]],
    ['INSERT INTO gnc (id, q) VALUES (1, 9)', 'ORA-02291: integrity constraint (SCOTT.GNC_FK3) violated - parent key not found'],
    ['INSERT INTO gnu VALUES (1, 1)', undefined],
    ['INSERT INTO gnu VALUES (2, 1)', 'ORA-00001: unique constraint (SCOTT.GNU_UK1) violated'],
    ['CREATE TABLE gnx (id NUMBER CONSTRAINT gnc_fk2 CHECK (id > 0))', 2264],
    ['CREATE TABLE gnx (id NUMBER CONSTRAINT gnu_uk1 PRIMARY KEY)', 2264],
    ['CREATE TABLE gnx (a NUMBER CONSTRAINT gnx_c CHECK (a > 0), b NUMBER CONSTRAINT gnx_c CHECK (b > 0))', 2264],
    ['ALTER TABLE gnc ADD (s NUMBER CONSTRAINT gnu_pk2 REFERENCES gnp)', 2264],
    ["SELECT count(*) FROM user_tables WHERE table_name = 'GNX'", [[0]]],
    [names, after],
    ['ALTER TABLE gnc DROP CONSTRAINT gnc_fk3', undefined],
    ['INSERT INTO gnc (id, q) VALUES (1, 9)', undefined],
  ];
  await withTables(['CREATE TABLE gnp (id NUMBER PRIMARY KEY)',
    'CREATE TABLE gno (id NUMBER CONSTRAINT gnc_fk1 CHECK (id > 0), CONSTRAINT gnu_pk CHECK (id < 9))',
    'CREATE TABLE gnc (id NUMBER, p NUMBER REFERENCES gnp, q NUMBER, FOREIGN KEY (q) REFERENCES gnp)',
    'CREATE TABLE gnu (id NUMBER PRIMARY KEY, u NUMBER UNIQUE)'],
  cases, ['gnc', 'gnu', 'gno', 'gnx', 'gnp']);
});

// A foreign key shows the key of its parent it refers to: the primary key
// when it names no columns or the primary key's, else the unique key over
// the columns it names.
test('shows the unique or primary key a foreign key refers to as its R_CONSTRAINT_NAME', async () => {
  const rows = [['RKC_AB', 'SCOTT', 'RKP_AB'], ['RKC_C', 'SCOTT', 'RKP_CODE'], ['RKC_I', 'SCOTT', 'RKP_PK'],
    ['RKC_P', 'SCOTT', 'RKP_PK'], ['RKC_U', 'SCOTT', 'RKQ_UK1']];
  const cases = [
    ["SELECT constraint_name, r_owner, r_constraint_name FROM user_constraints WHERE table_name = 'RKC' " +
      "AND constraint_type = 'R' ORDER BY 1", rows],
    ["SELECT constraint_name, r_owner, r_constraint_name FROM all_constraints WHERE owner = 'SCOTT' " +
      "AND table_name = 'RKC' AND constraint_type = 'R' ORDER BY 1", rows],
    ["SELECT c.constraint_name, p.constraint_type FROM user_constraints c JOIN user_constraints p " +
      "ON p.constraint_name = c.r_constraint_name WHERE c.table_name = 'RKC' ORDER BY 1",
    [['RKC_AB', 'U'], ['RKC_C', 'U'], ['RKC_I', 'P'], ['RKC_P', 'P'], ['RKC_U', 'U']]],
  ];
  await withTables(['CREATE TABLE rkp (id NUMBER CONSTRAINT rkp_pk PRIMARY KEY, ' +
    'code VARCHAR2(5) CONSTRAINT rkp_code UNIQUE, a NUMBER, b NUMBER, CONSTRAINT rkp_ab UNIQUE (a, b))',
  'CREATE TABLE rkq (id NUMBER PRIMARY KEY, u NUMBER UNIQUE)',
  'CREATE TABLE rkc (id NUMBER, p NUMBER CONSTRAINT rkc_p REFERENCES rkp, ' +
    'c VARCHAR2(5) CONSTRAINT rkc_c REFERENCES rkp (code), a NUMBER, b NUMBER, ' +
    'i NUMBER CONSTRAINT rkc_i REFERENCES rkp (id), u NUMBER CONSTRAINT rkc_u REFERENCES rkq (u), ' +
    'CONSTRAINT rkc_ab FOREIGN KEY (a, b) REFERENCES rkp (a, b))'],
  cases, ['rkc', 'rkq', 'rkp']);
});

// ORA-02291 names the key of the row's own the statement broke, ORA-02292
// the key of the child whose row it left without parent, among several keys
// of a table and several children of a parent; the statement changes
// nothing, and a sequence it read moves on once.
test('names the foreign key a statement broke among several', async () => {
  const parent = (key) => `ORA-02291: integrity constraint (SCOTT.${key}) violated - parent key not found`;
  const child = (key) => `ORA-02292: integrity constraint (SCOTT.${key}) violated - child record found`;
  const cases = [
    ['INSERT INTO vkc VALUES (2, 9, 1, NULL)', parent('VKC_A')],
    ['INSERT INTO vkc VALUES (2, 1, 9, NULL)', parent('VKC_B')],
    ['INSERT INTO vkc VALUES (2, 1, 1, 99)', parent('VKC_C')],
    ['INSERT INTO vkc SELECT 3, 1, 1, 10 FROM dual UNION ALL SELECT 4, 1, 7, 10 FROM dual', parent('VKC_B')],
    ['UPDATE vkc SET b = 9', parent('VKC_B')],
    ['UPDATE vkc SET c = 5', parent('VKC_C')],
    ['UPDATE vks SET up = 9 WHERE id = 2', parent('VKS_UP')],
    ['DELETE FROM vkq', child('VKC_B')],
    ['DELETE FROM vkp WHERE id = 2', child('VKD_P')],
    ['DELETE FROM vkp WHERE id = 1', child('VKC_A')],
    ['UPDATE vkp SET code = 11 WHERE id = 1', child('VKC_C')],
    ['UPDATE vks SET id = 3 WHERE id = 1', child('VKS_UP')],
    ['DELETE FROM vks WHERE id = 1', child('VKS_UP')],
    ['INSERT INTO vkc VALUES (vkn.NEXTVAL, 9, 1, NULL)', parent('VKC_A')],
    ['SELECT vkn.NEXTVAL FROM dual', [[2]]],
    ['SELECT (SELECT count(*) FROM vkc), (SELECT count(*) FROM vkp), (SELECT count(*) FROM vks), ' +
      '(SELECT sum(b) FROM vkc) FROM dual', [[1, 2, 2, 1]]],
  ];
  await withTables(['CREATE SEQUENCE vkn',
    'CREATE TABLE vkp (id NUMBER PRIMARY KEY, code NUMBER CONSTRAINT vkp_code UNIQUE)',
    'CREATE TABLE vkq (id NUMBER PRIMARY KEY)',
    'CREATE TABLE vkc (id NUMBER, a NUMBER CONSTRAINT vkc_a REFERENCES vkp, ' +
      'b NUMBER CONSTRAINT vkc_b REFERENCES vkq, c NUMBER CONSTRAINT vkc_c REFERENCES vkp (code))',
    'CREATE TABLE vkd (id NUMBER, p NUMBER CONSTRAINT vkd_p REFERENCES vkp)',
    'CREATE TABLE vks (id NUMBER PRIMARY KEY, up NUMBER CONSTRAINT vks_up REFERENCES vks)',
    'INSERT INTO vkp VALUES (1, 10)', 'INSERT INTO vkp VALUES (2, 20)', 'INSERT INTO vkq VALUES (1)',
    'INSERT INTO vkq VALUES (2)', 'INSERT INTO vkc VALUES (1, 1, 1, 10)', 'INSERT INTO vkd VALUES (1, 2)',
    'INSERT INTO vks VALUES (1, NULL)', 'INSERT INTO vks VALUES (2, 1)'],
  cases, ['vkc', 'vkd', 'vks', 'vkq', 'vkp']).finally(() => withConnection(main, (conn) =>
    conn.execute("BEGIN EXECUTE IMMEDIATE 'DROP SEQUENCE vkn'; EXCEPTION WHEN OTHERS THEN NULL; END;")));
});

// DROP CONSTRAINT of a unique key drops the key and its index (a key of
// several columns also stops refusing rows with some of them NULL); it is
// refused with ORA-02273 while a foreign key refers to the key, which
// CASCADE drops along (and no key that refers to another). The other keys
// keep their names and their checks.
test('drops a unique key by its name, unless a foreign key refers to it', async () => {
  const keys = "SELECT constraint_name FROM user_constraints WHERE table_name = 'DKP' ORDER BY 1";
  const indexes = "SELECT index_name FROM user_indexes WHERE table_name = 'DKP' ORDER BY 1";
  const cases = [
    ['INSERT INTO dkp VALUES (2, 1, 2, 2, NULL, 2, 2)', 'ORA-00001: unique constraint (SCOTT.DKP_U) violated'],
    ['ALTER TABLE dkp DROP CONSTRAINT dkp_u', undefined],
    ['INSERT INTO dkp VALUES (2, 1, 2, 2, NULL, 2, 2)', undefined],
    ['ALTER TABLE dkp DROP CONSTRAINT dkp_u', 2443],
    ['ALTER TABLE dkp DROP CONSTRAINT dkp_v', 2273],
    ['INSERT INTO dkp VALUES (3, 3, 3, 1, NULL, 3, 3)', 'ORA-00001: unique constraint (SCOTT.DKP_AB) violated'],
    ['ALTER TABLE dkp DROP CONSTRAINT dkp_ab', undefined],
    ['INSERT INTO dkp VALUES (3, 3, 3, 1, NULL, 3, 3)', undefined],
    [keys, [['DKP_PK'], ['DKP_UK3'], ['DKP_V'], ['DKP_Z']]],
    [indexes, [['DKP_PK'], ['DKP_UK3'], ['DKP_V'], ['DKP_Z']]],
    ['INSERT INTO dkp VALUES (4, 4, 4, 4, 4, 3, 4)', 'ORA-00001: unique constraint (SCOTT.DKP_UK3) violated'],
    ['INSERT INTO dkp VALUES (4, 4, 4, 4, 4, 4, 3)', 'ORA-00001: unique constraint (SCOTT.DKP_Z) violated'],
    ['INSERT INTO dkp VALUES (4, 4, 3, 4, 4, 4, 4)', 'ORA-00001: unique constraint (SCOTT.DKP_V) violated'],
    ['INSERT INTO dkp VALUES (1, 4, 4, 4, 4, 4, 4)', 'ORA-00001: unique constraint (SCOTT.DKP_PK) violated'],
    ['ALTER TABLE dkp DROP CONSTRAINT dkp_v CASCADE', undefined],
    ["SELECT constraint_name FROM user_constraints WHERE table_name = 'DKC'", [['DKC_P']]],
    ['INSERT INTO dkc VALUES (2, 99, 1)', undefined],
    ['INSERT INTO dkc VALUES (3, 1, 99)', 'ORA-02291: integrity constraint (SCOTT.DKC_P) violated - parent key not found'],
    ['INSERT INTO dkp VALUES (4, 4, 3, 4, 4, 4, 4)', undefined],
    [keys, [['DKP_PK'], ['DKP_UK3'], ['DKP_Z']]],
    ['SELECT count(*) FROM dkp', [[4]]],
  ];
  await withTables(['CREATE TABLE dkp (id NUMBER CONSTRAINT dkp_pk PRIMARY KEY, u NUMBER CONSTRAINT dkp_u UNIQUE, ' +
    'v NUMBER CONSTRAINT dkp_v UNIQUE, a NUMBER, b NUMBER, w NUMBER UNIQUE, z NUMBER CONSTRAINT dkp_z UNIQUE, ' +
    'CONSTRAINT dkp_ab UNIQUE (a, b))',
  'CREATE TABLE dkc (id NUMBER, v NUMBER CONSTRAINT dkc_v REFERENCES dkp (v), p NUMBER CONSTRAINT dkc_p REFERENCES dkp)',
  'INSERT INTO dkp VALUES (1, 1, 1, 1, NULL, 1, 1)', 'INSERT INTO dkc VALUES (1, 1, 1)'],
  cases, ['dkc', 'dkp']);
});
// ---------------------------------------------------------------------------

// ---- Sessions and transactions: one session's failure stays its own, key
// waits, savepoint locks, transaction modes and session settings ----

// Runs Statement on Waiter, which must wait for the transaction of another
// session (the server reports it waiting); then Holder ends its transaction
// by End ('commit' or 'rollback'). Gives the waiter's result or its error.
async function waitedFor(srv, waiter, statement, holder, end) {
  const from = srv.proc.output.length;
  const waiting = waiter.execute(statement).then((r) => r, (e) => e);
  await waitForOutput(srv, /session \d+ waiting/, from);
  await holder[end]();
  return waiting;
}

describe('transactions of several sessions', () => {
  let srv;
  before(async () => { srv = await startServer(['--log-sessions']); });

  // A commit that breaks a deferred foreign key fails with ORA-02091 and
  // Oracle's second line naming the key; the transaction is rolled back
  // and the other sessions go on as before, their work kept. Each way of
  // committing meets each side of the key.
  test('rolls back a commit that breaks a deferred foreign key, and only that session', async () => {
    const [a, b] = await Promise.all([connect(srv), connect(srv)]);
    const commits = [
      ['commit()', (conn) => conn.commit()],
      ['autoCommit', (conn) => conn.execute('UPDATE dfk_p SET id = id WHERE 1 = 0', [], { autoCommit: true })],
      ['PL/SQL', (conn) => conn.execute('BEGIN COMMIT; END;')],
      ['DDL', (conn) => conn.execute('CREATE TABLE dfk_never (n NUMBER)')],
    ];
    const breaks = [
      ['INSERT INTO dfk_c VALUES (2, 9)',
        /^ORA-02091: transaction rolled back\nORA-02291: integrity constraint \(SCOTT\.DFK_C_P\) violated - parent key not found/],
      ['DELETE FROM dfk_p WHERE id = 1',
        /^ORA-02091: transaction rolled back\nORA-02292: integrity constraint \(SCOTT\.DFK_C_P\) violated - child record found/],
    ];
    try {
      await a.execute('CREATE TABLE dfk_p (id NUMBER PRIMARY KEY)');
      await a.execute('CREATE TABLE dfk_c (id NUMBER PRIMARY KEY, ' +
        'p NUMBER CONSTRAINT dfk_c_p REFERENCES dfk_p DEFERRABLE INITIALLY DEFERRED)');
      await a.execute('INSERT INTO dfk_p VALUES (1)');
      await a.execute('INSERT INTO dfk_c VALUES (1, 1)', [], { autoCommit: true });
      for (const [how, commit] of commits) {
        for (const [statement, message] of breaks) {
          await b.execute('INSERT INTO dfk_p VALUES (5)'); // work of another session
          await a.execute('INSERT INTO dfk_p VALUES (7)');
          await a.execute(statement);
          await assert.rejects(commit(a), (e) => e.errorNum === 2091 && message.test(e.message),
            `${how}: ${statement}`);
          // a's work is gone; b's is there, and a new session works on.
          await expectCase(a, 'SELECT id FROM dfk_p ORDER BY id', [], [[1]]);
          await expectCase(a, 'SELECT id, p FROM dfk_c ORDER BY id', [], [[1, 1]]);
          await expectCase(b, 'SELECT id FROM dfk_p ORDER BY id', [], [[1], [5]]);
          await withConnection(srv, async (c) => {
            await expectCase(c, 'SELECT COUNT(*) FROM dfk_c', [], [[1]]);
            await c.execute('INSERT INTO dfk_p VALUES (6)');
            await c.rollback();
          });
          await b.rollback();
        }
      }
      // The alerts the failed transaction signalled go with it.
      await b.execute("BEGIN DBMS_ALERT.REGISTER('dfk'); END;");
      await a.execute("BEGIN DBMS_ALERT.SIGNAL('dfk', 'sent'); END;");
      await a.execute('INSERT INTO dfk_c VALUES (3, 9)');
      await assert.rejects(a.commit(), { errorNum: 2091 });
      const r = await b.execute("BEGIN DBMS_ALERT.WAITONE('dfk', :m, :s, 0); END;",
        { m: outString, s: outNumber });
      assert.strictEqual(r.outBinds.s, 1);
    } finally {
      await a.rollback();
      await a.execute('DROP TABLE dfk_c');
      await a.execute('DROP TABLE dfk_p');
      await Promise.all([a.close(), b.close()]);
    }
  });

  // A key another session's uncommitted change puts in place or takes away
  // makes the statement wait until that session ends; it then fails with
  // ORA-00001 or goes through as the key stands. Each case: the holder's
  // statement, how it ends, the waiter's statement, then the keys after
  // the waiter committed or its error.
  test('makes a statement wait for a key another session holds uncommitted', async () => {
    const [a, b] = await Promise.all([connect(srv), connect(srv)]);
    const cases = [
      ["INSERT INTO ukey VALUES (2, 'a')", 'rollback', "INSERT INTO ukey VALUES (2, 'b')", [[1, 'k'], [2, 'b'], [8, 'z']]],
      ["INSERT INTO ukey VALUES (2, 'a')", 'commit', "INSERT INTO ukey VALUES (2, 'b')", 1],
      ["INSERT INTO ukey VALUES (2, 'a')", 'rollback', 'UPDATE ukey SET id = 2 WHERE id = 1', [[2, 'k'], [8, 'z']]],
      ['DELETE FROM ukey WHERE id = 1', 'commit', "INSERT INTO ukey VALUES (1, 'b')", [[1, 'b'], [8, 'z']]],
      ['DELETE FROM ukey WHERE id = 1', 'rollback', "INSERT INTO ukey VALUES (1, 'b')", 1],
      ['UPDATE ukey SET id = 3 WHERE id = 1', 'commit', "INSERT INTO ukey VALUES (1, 'b')", [[1, 'b'], [3, 'k'], [8, 'z']]],
      ['UPDATE ukey SET id = 3 WHERE id = 1', 'rollback', "INSERT INTO ukey VALUES (1, 'b')", 1],
    ];
    try {
      await a.execute('CREATE TABLE ukey (id NUMBER PRIMARY KEY, v VARCHAR2(5))');
      for (const [held, end, statement, expected] of cases) {
        await a.execute('DELETE FROM ukey');
        // Row 8 comes last: a row the holder takes away leaves its rowid
        // to no new row.
        await a.execute("INSERT INTO ukey VALUES (1, 'k')");
        await a.execute("INSERT INTO ukey VALUES (8, 'z')", [], { autoCommit: true });
        await a.execute(held);
        const r = await waitedFor(srv, b, statement, a, end);
        const label = `${held}, ${end}: ${statement}`;
        if (typeof expected === 'number') {
          assert.strictEqual(r.errorNum, expected, label);
          continue;
        }
        assert.ok(!(r instanceof Error), `${label}: ${r.message}`);
        await b.commit();
        await expectCase(a, 'SELECT id, v FROM ukey ORDER BY id', [], expected);
      }
      // An "insert, else update" loop keeps its write.
      await a.execute("INSERT INTO ukey VALUES (9, 'a')");
      const r = await waitedFor(srv, b, "INSERT INTO ukey VALUES (9, 'b')", a, 'commit');
      assert.strictEqual(r.errorNum, 1);
      await b.execute("UPDATE ukey SET v = 'b' WHERE id = 9", [], { autoCommit: true });
      await expectCase(a, 'SELECT v FROM ukey WHERE id = 9', [], [['b']]);
    } finally {
      await Promise.all([a.rollback(), b.rollback()]);
      await a.execute('DROP TABLE ukey');
      await Promise.all([a.close(), b.close()]);
    }
  });

  // SET TRANSACTION READ ONLY and ISOLATION LEVEL SERIALIZABLE, by SQL and
  // by PL/SQL: the transaction's queries see the rows as they were committed
  // when it began (and its own changes); READ ONLY refuses changes
  // (ORA-01456), SERIALIZABLE a change of a row committed since (ORA-08177).
  // Each case: the SET TRANSACTION, what a query sees after another session
  // committed, a statement, then its error or what a query sees after it.
  test('keeps the snapshot of a READ ONLY or SERIALIZABLE transaction', async () => {
    const [a, b] = await Promise.all([connect(srv), connect(srv)]);
    const before = [[1, 'x'], [2, 'x']], committed = [[1, 'y'], [2, 'x'], [3, 'y']];
    const cases = [
      ['SET TRANSACTION READ ONLY', before, "UPDATE snap SET v = 'a' WHERE id = 2", 1456],
      ["BEGIN SET TRANSACTION READ ONLY NAME 'r'; END;", before, "INSERT INTO snap VALUES (4, 'a')", 1456],
      ['SET TRANSACTION ISOLATION LEVEL SERIALIZABLE', before, "UPDATE snap SET v = 'a' WHERE id = 1", 8177],
      ['BEGIN SET TRANSACTION ISOLATION LEVEL SERIALIZABLE; END;', before, 'DELETE FROM snap WHERE id = 1', 8177],
      ['SET TRANSACTION ISOLATION LEVEL SERIALIZABLE', before, "UPDATE snap SET v = 'a' WHERE id = 2",
        [[1, 'x'], [2, 'a']]],
    ];
    // READ COMMITTED, as every transaction without SET TRANSACTION, sees
    // each commit.
    const readCommitted = ['SET TRANSACTION ISOLATION LEVEL READ COMMITTED', committed,
      "UPDATE snap SET v = 'a' WHERE id = 1", [[1, 'a'], [2, 'x'], [3, 'y']]];
    try {
      await a.execute('CREATE TABLE snap (id NUMBER PRIMARY KEY, v VARCHAR2(5))');
      for (const [set, seen, statement, expected] of [...cases, readCommitted]) {
        await a.execute('DELETE FROM snap');
        await a.execute("INSERT INTO snap SELECT id, 'x' FROM kinds WHERE id <= 2", [], { autoCommit: true });
        await a.execute(set);
        await b.execute("UPDATE snap SET v = 'y' WHERE id = 1", [], { autoCommit: true });
        await b.execute("INSERT INTO snap VALUES (3, 'y')", [], { autoCommit: true });
        await expectCase(a, 'SELECT id, v FROM snap ORDER BY id', [], seen);
        if (typeof expected === 'number') {
          await expectCase(a, statement, [], expected);
        } else {
          await a.execute(statement);
          await expectCase(a, 'SELECT id, v FROM snap ORDER BY id', [], expected);
        }
        // The transaction's end ends the snapshot.
        await a.rollback();
        await expectCase(a, 'SELECT id, v FROM snap ORDER BY id', [], committed);
      }
    } finally {
      await a.rollback();
      await a.execute('DROP TABLE snap');
      await Promise.all([a.close(), b.close()]);
    }
  });

  // ROLLBACK TO SAVEPOINT gives up the row locks taken after the savepoint,
  // by changes and by SELECT ... FOR UPDATE, and keeps those before it.
  // Each case: another session's statement and its rows or error.
  test('frees the row locks taken after a savepoint rolled back to', async () => {
    const [a, b] = await Promise.all([connect(srv), connect(srv)]);
    const cases = [
      ['SELECT v FROM slock WHERE id = 2 FOR UPDATE NOWAIT', [['x']]],
      ['SELECT v FROM slock WHERE id = 3 FOR UPDATE NOWAIT', [['x']]],
      ["UPDATE slock SET v = 'b' WHERE id = 2", undefined],
      ["INSERT INTO slock VALUES (4, 'b')", undefined],
    ];
    try {
      await a.execute('CREATE TABLE slock (id NUMBER PRIMARY KEY, v VARCHAR2(5))');
      await a.execute("INSERT INTO slock SELECT id, 'x' FROM kinds WHERE id <= 3", [], { autoCommit: true });
      await a.execute("UPDATE slock SET v = 'a' WHERE id = 1");
      await a.execute('SAVEPOINT s1');
      await a.execute("UPDATE slock SET v = 'a' WHERE id = 2");
      await a.execute('SELECT v FROM slock WHERE id = 3 FOR UPDATE');
      await a.execute("INSERT INTO slock VALUES (4, 'a')");
      await a.execute('ROLLBACK TO SAVEPOINT s1');
      for (const [sql, expected] of cases) {
        if (expected === undefined)
          assert.strictEqual((await b.execute(sql)).rowsAffected, 1, sql);
        else
          await expectCase(b, sql, [], expected);
      }
      // The lock taken before the savepoint stays.
      await expectCase(b, 'SELECT v FROM slock WHERE id = 1 FOR UPDATE NOWAIT', [], 54);
      await Promise.all([a.commit(), b.commit()]);
      await expectCase(a, 'SELECT id, v FROM slock ORDER BY id', [], [[1, 'a'], [2, 'b'], [3, 'x'], [4, 'b']]);
    } finally {
      await Promise.all([a.rollback(), b.rollback()]);
      await a.execute('DROP TABLE slock');
      await Promise.all([a.close(), b.close()]);
    }
  });

  // Session settings the server does not build are refused with ORA-03001
  // instead of taken without effect; SET TRANSACTION comes first in its
  // transaction. Each case: the statement and Oracle's error.
  test('refuses the session settings it does not build', async () => {
    const cases = [
      ["ALTER SESSION SET NLS_SORT = 'GERMAN'", 3001],
      ['ALTER SESSION SET NLS_COMP = LINGUISTIC', 3001],
      ['ALTER SESSION SET NLS_LENGTH_SEMANTICS = CHAR', 3001],
      ["ALTER SESSION SET NLS_LANGUAGE = 'GERMAN'", 3001],
      ["ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY' NLS_TERRITORY = 'GERMANY'", 3001],
      ["ALTER SESSION SET NLS_CALENDAR = 'Persian'", 3001],
      ["ALTER SESSION SET NLS_CURRENCY = 'EUR'", 3001],
      ['ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE', 3001],
      ["ALTER SESSION SET TIME_ZONE = '+05:30'", 3001],
      ['ALTER SESSION SET TIME_ZONE = LOCAL', 3001],
      ['ALTER SESSION SET EDITION = ora$base', 3001],
      ['ALTER SESSION SET CONTAINER = cdb$root', 3001],
      ['ALTER SESSION DISABLE COMMIT IN PROCEDURE', 3001],
      ['SET CONSTRAINTS ALL IMMEDIATE', 3001],
      ['SET TRANSACTION READ SOMETIMES', 900],
    ];
    await withConnection(srv, async (conn) => {
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
      // What a refused list set before its fault stays unset.
      await expectCase(conn, "SELECT value FROM nls_session_parameters WHERE parameter = 'NLS_DATE_FORMAT'",
        [], [['DD-MON-RR']]);
      await conn.execute('SELECT id FROM kinds WHERE id = 1 FOR UPDATE');
      await conn.execute("UPDATE kinds SET name = name WHERE id = 1");
      await expectCase(conn, 'SET TRANSACTION READ ONLY', [], 1453);
      await conn.rollback();
    });
  });
});

// ===========================================================================
// Names, functions called from SQL, MERGE and values as Oracle gives them.

// A number literal names its column as written, also through a subquery's
// *, never by the form the server computes with.
test('names number literal columns as written', async () => {
  const cases = [
    ['SELECT 1, 2.5, 1e3, .5 FROM dual', ['1', '2.5', '1E3', '.5']],
    ['SELECT * FROM (SELECT 1, 2.50, 1 + 1 FROM dual)', ['1', '2.50', '1+1']],
    ['SELECT x.* FROM (SELECT 7 FROM dual) x', ['7']],
  ];
  await withConnection(main, async (conn) => {
    for (const [sql, names] of cases)
      assert.deepStrictEqual((await conn.execute(sql)).metaData.map((m) => m.name), names, sql);
  });
});

// NO_DATA_FOUND leaving a PL/SQL function that SQL calls makes the
// function's value NULL; the query keeps its rows.
test('gives NULL for a function that SQL calls when it raises NO_DATA_FOUND', async () => {
  const cases = [
    ['SELECT id, ndf_name(id + 1) FROM ndf_rows ORDER BY id', [[1, 'b'], [2, null]]],
    ['SELECT ndf_name(9) FROM dual', [[null]]],
    ['SELECT COUNT(*) FROM ndf_rows WHERE ndf_name(id + 1) IS NULL', [[1]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE ndf_rows (id NUMBER, name VARCHAR2(10))');
    await conn.execute("INSERT INTO ndf_rows VALUES (1, 'a')");
    await conn.execute("INSERT INTO ndf_rows VALUES (2, 'b')");
    await conn.execute('CREATE OR REPLACE FUNCTION ndf_name(p NUMBER) RETURN VARCHAR2 IS\n' +
      '  v VARCHAR2(10);\nBEGIN\n  SELECT name INTO v FROM ndf_rows WHERE id = p;\n  RETURN v;\nEND;');
    try {
      for (const [sql, rows] of cases)
        await expectCase(conn, sql, [], rows);
    } finally {
      await conn.execute('DROP FUNCTION ndf_name');
      await conn.execute('DROP TABLE ndf_rows');
    }
  });
});

// MERGE refuses to update a target row that two source rows match
// (ORA-30926) and to update a column its ON clause reads (ORA-38104, which
// names the column by the target's alias); a refused MERGE changes nothing.
test('refuses a MERGE that updates a row twice or a column of its ON clause', async () => {
  const cases = [
    ['MERGE INTO mt t USING ms s ON (t.id = s.id) WHEN MATCHED THEN UPDATE SET t.v = s.v', 30926,
      /^ORA-30926: unable to get a stable set of rows in the source tables/],
    ['MERGE INTO mt t USING ms s ON (t.id = s.id) WHEN MATCHED THEN UPDATE SET v = s.v ' +
      'WHEN NOT MATCHED THEN INSERT (id, v) VALUES (s.id, s.v)', 30926, /^ORA-30926/],
    ['MERGE INTO mt t USING (SELECT 1 k FROM dual) s ON (t.id = s.k) ' +
      'WHEN MATCHED THEN UPDATE SET t.id = 5', 38104,
    /^ORA-38104: Columns referenced in the ON Clause cannot be updated: "T"."ID"/],
    ['MERGE INTO mt USING (SELECT 1 k FROM dual) s ON (id = s.k) ' +
      'WHEN MATCHED THEN UPDATE SET v = 0, id = 5', 38104,
    /^ORA-38104: Columns referenced in the ON Clause cannot be updated: "MT"."ID"/],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE mt (id NUMBER PRIMARY KEY, v NUMBER)');
    await conn.execute('CREATE TABLE ms (id NUMBER, v NUMBER)');
    try {
      await conn.execute('INSERT INTO mt VALUES (1, 0)');
      await conn.execute('INSERT INTO ms VALUES (1, 10)');
      await conn.execute('INSERT INTO ms VALUES (1, 20)');
      await conn.execute('INSERT INTO ms VALUES (3, 30)');
      for (const [sql, errorNum, message] of cases)
        await assert.rejects(conn.execute(sql), { errorNum, message }, sql);
      await expectCase(conn, 'SELECT id, v FROM mt', [], [[1, 0]]);
      // One source row left by the WHERE of the update: no row twice.
      const r = await conn.execute('MERGE INTO mt t USING ms s ON (t.id = s.id) ' +
        'WHEN MATCHED THEN UPDATE SET t.v = s.v WHERE s.v > 15');
      assert.strictEqual(r.rowsAffected, 1);
      await expectCase(conn, 'SELECT id, v FROM mt', [], [[1, 20]]);
    } finally {
      await conn.execute('DROP TABLE mt');
      await conn.execute('DROP TABLE ms');
    }
  });
});

// Values: RANGE window frames span values (numbers, dates, day intervals),
// ROUND of a date by quarter goes up from the 16th of its second month,
// ROUND of BINARY_DOUBLE and BINARY_FLOAT goes half to even, DECODE takes
// the type of its first result, a DATE stored into text is written by
// NLS_DATE_FORMAT, an empty CLOB has length 0, and text converts to at most
// 39 significant digits (node-oracledb's own fetchAs cases against Oracle).
test('answers window ranges, rounding, DECODE, dates into text, empty LOBs and long literals as Oracle does', async () => {
  const asText = { fetchTypeHandler: (m) => (m.dbType === oracledb.DB_TYPE_NUMBER ? { type: oracledb.STRING } : undefined) };
  const cases = [
    ['SELECT v, SUM(v) OVER (ORDER BY v RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM rv ORDER BY v',
      [[1, 1], [2, 3], [4, 4], [5, 14], [5, 14]]],
    ['SELECT v, COUNT(*) OVER (ORDER BY v RANGE BETWEEN CURRENT ROW AND 2 FOLLOWING) FROM rv ORDER BY v',
      [[1, 2], [2, 2], [4, 3], [5, 2], [5, 2]]],
    ['SELECT v, SUM(v) OVER (ORDER BY v DESC RANGE 1 PRECEDING) FROM rv ORDER BY v',
      [[1, 3], [2, 2], [4, 14], [5, 10], [5, 10]]],
    ['SELECT COUNT(*) OVER (ORDER BY d RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM rv ORDER BY d',
      [[1], [2], [1], [3], [3]]],
    ["SELECT COUNT(*) OVER (ORDER BY d RANGE BETWEEN INTERVAL '3' DAY PRECEDING AND CURRENT ROW) FROM rv ORDER BY d",
      [[1], [2], [2], [3], [3]]],
    ["SELECT TO_CHAR(ROUND(DATE '2024-02-16', 'Q'), 'YYYY-MM-DD'), TO_CHAR(ROUND(DATE '2024-11-16', 'Q'), 'YYYY-MM-DD') FROM dual",
      [['2024-04-01', '2025-01-01']]],
    ['SELECT ROUND(2.5d), ROUND(-2.5d), ROUND(3.5d), ROUND(2.5f), ROUND(0.125d, 2) FROM dual',
      [[2, -2, 4, 2, 0.12]]],
    ["SELECT DECODE(2, 1, 'a', 2, 5), DECODE(2, 1, NULL, 2), DECODE(2, 1, 5, 2, '7') FROM dual",
      [['5', '2', 7]]],
    ["SELECT DECODE(2, 1, 5, 2, 'x') FROM dual", 1722],
    ['SELECT s FROM dv ORDER BY s', [['01-NOV-15'], ['31-JAN-24']]],
    ["SELECT LENGTH(EMPTY_CLOB()), DBMS_LOB.GETLENGTH(EMPTY_CLOB()), LENGTH(c), DBMS_LOB.GETLENGTH(c) FROM dv WHERE c IS NOT NULL",
      [[0, 0, 0, 0]]],
  ];
  // Fetched as text: every digit Oracle keeps.
  const digits = [
    ['SELECT 0.1724913868035583123456789123456789123456 FROM dual', [['.172491386803558312345678912345678912346']]],
    ["SELECT TO_NUMBER('0.1724913868035583123456789123456789123456') FROM dual",
      [['.172491386803558312345678912345678912346']]],
    ['SELECT 12.345678901234567890123456789012345678906 FROM dual',
      [['12.3456789012345678901234567890123456789']]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE rv (v NUMBER, d DATE)');
    await conn.execute('CREATE TABLE dv (s VARCHAR2(40), c CLOB)');
    try {
      for (const [v, d] of [[1, 1], [2, 2], [4, 5], [5, 6], [5, 6]])
        await conn.execute(`INSERT INTO rv VALUES (${v}, DATE '2024-01-0${d}')`);
      await conn.execute("INSERT INTO dv (s) VALUES (DATE '2015-11-01')");
      await conn.execute("INSERT INTO dv (s, c) VALUES (TO_DATE('2024-01-31', 'YYYY-MM-DD'), EMPTY_CLOB())");
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
      for (const [sql, expected] of digits)
        await expectCase(conn, sql, [], expected, asText);
      assert.deepStrictEqual((await conn.execute(
        "DECLARE c CLOB := EMPTY_CLOB(); BEGIN :o := DBMS_LOB.GETLENGTH(c) || '/' || LENGTH(c); END;",
        { o: outString })).outBinds.o, '0/0');
    } finally {
      await conn.execute('DROP TABLE rv');
      await conn.execute('DROP TABLE dv');
    }
  });
});

// End of the names, functions called from SQL, MERGE and values groups.
// ===========================================================================

// ===========================================================================
// Oracle's own errors for forms SQLite refuses in its words, and the types
// of concatenations and comparisons.

// A window frame's offset is positive (a negative one is ORA-01428, naming
// it), a RANGE offset orders by one key (none: ORA-30485, several:
// ORA-30486), and other forms SQLite refuses in its own words get Oracle's
// numbers and texts; no text of SQLite's reaches the client. A negative
// OFFSET or FETCH count is 0.
test('refuses negative window offsets and other refused forms with Oracle\'s errors', async () => {
  const cases = [
    ['SELECT SUM(v) OVER (ORDER BY v RANGE BETWEEN -1 PRECEDING AND CURRENT ROW) FROM wf', 1428,
      /^ORA-01428: argument '-1' is out of range/],
    ['SELECT SUM(v) OVER (ORDER BY v ROWS BETWEEN -2.5 PRECEDING AND CURRENT ROW) FROM wf', 1428,
      /^ORA-01428: argument '-2.5' is out of range/],
    ['SELECT SUM(v) OVER (ORDER BY v ROWS BETWEEN 1 PRECEDING AND -3 FOLLOWING) FROM wf', 1428,
      /^ORA-01428: argument '-3' is out of range/],
    ['SELECT SUM(v) OVER (ORDER BY v, w RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM wf', 30486,
      /^ORA-30486: invalid window aggregation group in the window clause/],
    ['SELECT SUM(v) OVER (RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM wf', 30485,
      /^ORA-30485: missing ORDER BY expression in the window clause/],
    ['SELECT v FROM wf, wf2', 918, /^ORA-00918: column ambiguously defined/],
    ['SELECT v FROM wf WHERE v IN (SELECT v, w FROM wf2)', 913, /^ORA-00913: too many values/],
    ['SELECT v FROM wf WHERE (v, w) IN (SELECT v FROM wf2)', 947, /^ORA-00947: not enough values/],
    ['SELECT v FROM wf WHERE ROW_NUMBER() OVER (ORDER BY v) = 1', 30483,
      /^ORA-30483: window functions are not allowed here/],
    ['SELECT v FROM wf ORDER BY 3', 1785,
      /^ORA-01785: ORDER BY item must be the number of a SELECT-list expression/],
    ['SELECT v FROM wf UNION SELECT v FROM wf2 ORDER BY w', 1785, /^ORA-01785/],
    ['SELECT COUNT(*) FROM wf GROUP BY COUNT(*)', 934, /^ORA-00934: group function is not allowed here/],
    ["SELECT SUBSTR('a') FROM dual", 909, /^ORA-00909: invalid number of arguments/],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE wf (v NUMBER, w NUMBER)');
    await conn.execute('CREATE TABLE wf2 (v NUMBER, w NUMBER)');
    try {
      await conn.execute('INSERT INTO wf VALUES (1, 2)');
      await conn.execute('INSERT INTO wf VALUES (2, 3)');
      for (const [sql, errorNum, message] of cases)
        await assert.rejects(conn.execute(sql), { errorNum, message }, sql);
      // A bind's negative offset is found as the rows are read.
      await assert.rejects(conn.execute(
        'SELECT SUM(v) OVER (ORDER BY v ROWS BETWEEN :n PRECEDING AND CURRENT ROW) FROM wf', [-1]),
      { errorNum: 1428, message: /^ORA-01428/ });
      await expectCase(conn,
        'SELECT SUM(v) OVER (ORDER BY v ROWS BETWEEN 0 PRECEDING AND 1 FOLLOWING) FROM wf ORDER BY v', [],
        [[3], [2]]);
      // A negative row limit counts as 0 (SQLite's would be none).
      for (const [sql, binds, rows] of [
        ['SELECT v FROM wf ORDER BY v OFFSET -1 ROWS', [], [[1], [2]]],
        ['SELECT v FROM wf ORDER BY v FETCH FIRST -1 ROWS ONLY', [], []],
        ['SELECT v FROM wf ORDER BY v FETCH FIRST :n ROWS ONLY', [-1], []],
        ['SELECT v FROM wf ORDER BY v OFFSET -5 ROWS FETCH NEXT 1 ROW ONLY', [], [[1]]],
      ])
        await expectCase(conn, sql, binds, rows);
    } finally {
      await conn.execute('DROP TABLE wf');
      await conn.execute('DROP TABLE wf2');
    }
  });
});

// A concatenation of VARCHAR2 values (||, CONCAT) is a VARCHAR2 of at most
// 4000 bytes in SQL (ORA-01489); with a CLOB among its operands it is a
// CLOB of any length. PL/SQL holds text to its variable's length instead.
test('refuses SQL concatenations of text past 4000 bytes, not of CLOBs', async () => {
  const cases = [
    ["SELECT RPAD('a', 4000, 'a') || 'b' FROM dual", 1489],
    ["SELECT CONCAT(RPAD('a', 4000, 'a'), 'b') FROM dual", 1489],
    ['SELECT v || w FROM ct', 1489],
    ['SELECT LENGTH(v || w) FROM ct', 1489],
    ['SELECT id FROM ct WHERE v || w IS NOT NULL', 1489],
    ["SELECT LENGTH(SUBSTR(v, 1, 2000) || '-' || w) FROM ct", 1489],
    ['UPDATE ct SET v = v || w', 1489],
    ["SELECT LENGTH(RPAD('a', 4000, 'a') || NULL), LENGTH(SUBSTR(v, 1, 1000) || w) FROM ct", [[4000, 4000]]],
    ['SELECT LENGTH(c || w), LENGTH(w || c), LENGTH(CONCAT(c, w)) FROM ct', [[6000, 6000, 6000]]],
    ['SELECT LENGTH(TO_CLOB(v) || w), LENGTH(SUBSTR(c, 1, 3000) || w) FROM ct', [[6000, 6000]]],
    ['SELECT LENGTH(v) FROM (SELECT TO_CLOB(v) || w v FROM ct)', [[6000]]],
    // A typed literal is no text operand, first or later in the chain.
    ["SELECT DATE '2024-01-15' || '|' || TIMESTAMP '2024-01-15 10:00:00' FROM dual",
      [['15-JAN-24|15-JAN-24 10.00.00.000000000 AM']]],
    ["SELECT TIMESTAMP '2024-01-15 10:00:00' || '', INTERVAL '1' DAY || '' FROM dual",
      [['15-JAN-24 10.00.00.000000000 AM', '+01 00:00:00.000000']]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE ct (id NUMBER, v VARCHAR2(4000), w VARCHAR2(4000), c CLOB)');
    try {
      await conn.execute("INSERT INTO ct VALUES (1, RPAD('v', 3000, 'v'), RPAD('w', 3000, 'w'), RPAD('c', 3000, 'c'))");
      for (const [sql, expected] of cases)
        await expectCase(conn, sql, [], expected);
      await conn.execute('UPDATE ct SET c = c || w');
      await expectCase(conn, 'SELECT DBMS_LOB.GETLENGTH(c) FROM ct', [], [[6000]]);
      // PL/SQL: up to the variable's length.
      assert.deepStrictEqual((await conn.execute(
        "DECLARE s VARCHAR2(32767); BEGIN s := RPAD('a', 4000, 'a') || 'b'; :o := LENGTH(s); END;",
        { o: { dir: oracledb.BIND_OUT, type: oracledb.NUMBER } })).outBinds.o, 4001);
      await assert.rejects(conn.execute(
        "DECLARE s VARCHAR2(32767); BEGIN s := RPAD('a', 32767, 'a') || 'b'; END;"), { errorNum: 6502 });
    } finally {
      await conn.execute('DROP TABLE ct');
    }
  });
});

// Oracle compares no LOB: =, <>, <, IN and BETWEEN of a CLOB, NCLOB or
// BLOB, and a LOB as a key of ORDER BY, GROUP BY, PARTITION BY or
// DISTINCT, are ORA-00932 naming the LOB's type, also on an empty table;
// LIKE and functions of a LOB are no comparison of it.
test('refuses comparisons and sorts of LOBs with ORA-00932', async () => {
  const clob = /^ORA-00932: inconsistent datatypes: expected - got CLOB/;
  const cases = [
    ["SELECT id FROM lb WHERE c = 'x'", clob],
    ["SELECT id FROM lb WHERE 'x' <> c", clob],
    ["SELECT id FROM lb t WHERE t.c < 'x'", clob],
    ["SELECT id FROM lb WHERE c IN ('x', 'y')", clob],
    ["SELECT id FROM lb WHERE c NOT IN ('x')", clob],
    ["SELECT id FROM lb WHERE 'x' IN (v, c)", clob],
    ["SELECT id FROM lb WHERE c BETWEEN 'a' AND 'z'", clob],
    ["SELECT id FROM lb WHERE c || 'x' = 'y'", clob],
    ["SELECT id FROM lb WHERE TO_CLOB(v) = 'y'", clob],
    ["SELECT id FROM lb WHERE UPPER(c) = 'Y'", clob],
    ["SELECT id FROM lb WHERE n = 'y'", /^ORA-00932: inconsistent datatypes: expected - got NCLOB/],
    ["SELECT id FROM lb WHERE b = HEXTORAW('01')", /^ORA-00932: inconsistent datatypes: expected - got BLOB/],
    ['SELECT id FROM lb ORDER BY c', clob],
    ['SELECT id FROM lb ORDER BY id, c DESC', clob],
    ['SELECT COUNT(*) FROM lb GROUP BY c', clob],
    ['SELECT DISTINCT c FROM lb', clob],
    ['SELECT COUNT(*) OVER (PARTITION BY c) FROM lb', clob],
    ['DELETE FROM lb WHERE c = :1', clob],
  ];
  const allowed = [
    ["SELECT id FROM lb WHERE c LIKE 'x%' ORDER BY id", [[1]]],
    ["SELECT id FROM lb WHERE DBMS_LOB.SUBSTR(c, 10, 1) = 'xyz' AND TO_CHAR(c) IN ('xyz')", [[1]]],
    ["SELECT id FROM lb WHERE DBMS_LOB.COMPARE(c, TO_CLOB('xyz')) = 0 AND LENGTH(c) > 1", [[1]]],
    ["SELECT c FROM (SELECT TO_CHAR(c) c FROM lb) ORDER BY c", [['xyz']]],
    ["SELECT TO_CHAR(c) c FROM lb ORDER BY c", [['xyz']]],
    ["SELECT id FROM lb WHERE v = 'v' AND c IS NOT NULL", [[1]]],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute('CREATE TABLE lb (id NUMBER, v VARCHAR2(10), c CLOB, n NCLOB, b BLOB)');
    try {
      for (const [sql, message] of cases)
        await assert.rejects(conn.execute(sql, sql.includes(':1') ? ['x'] : []), { errorNum: 932, message }, sql);
      await conn.execute("INSERT INTO lb VALUES (1, 'v', 'xyz', 'n', HEXTORAW('01'))");
      for (const [sql, message] of cases)
        await assert.rejects(conn.execute(sql, sql.includes(':1') ? ['x'] : []), { errorNum: 932, message }, sql);
      for (const [sql, expected] of allowed)
        await expectCase(conn, sql, [], expected, { fetchInfo: { C: { type: oracledb.STRING } } });
    } finally {
      await conn.execute('DROP TABLE lb');
    }
  });
});

// ===========================================================================
// NLS parameters of a session: numeric characters, date language, dates
// written into text.

// NLS_NUMERIC_CHARACTERS: the decimal character and group separator of
// every conversion between NUMBER and text on the server (TO_CHAR,
// TO_NUMBER, concatenation, CAST, text into a NUMBER column or beside a
// number, a number into a text column); numbers that travel in binary are
// not converted. A value Oracle's NLS data refuses is ORA-12705.
test('converts numbers by the session NLS_NUMERIC_CHARACTERS', async () => {
  const cases = [
    ['SELECT TO_CHAR(1.5), TO_CHAR(-0.25), 1.5 || \'\', CAST(2.5 AS VARCHAR2(10)) FROM dual',
      [['1,5', '-,25', '1,5', '2,5']]],
    ["SELECT TO_CHAR(1234.5, '9G999D99'), TO_CHAR(1234.5, '9,999.99'), TO_CHAR(0.5, 'FM0D0') FROM dual",
      [[' 1.234,50', ' 1,234.50', '0,5']]],
    ["SELECT TO_NUMBER('1,5'), TO_NUMBER('1.234,5', '9G999D9'), TO_NUMBER('7,25', '9D99') FROM dual",
      [[1.5, 1234.5, 7.25]]],
    ["SELECT TO_NUMBER('1.5') FROM dual", 1722],
    ["SELECT '2,5' * 2, COUNT(*) FROM dual WHERE 1.5 = '1,5'", [[5, 1]]],
    ["SELECT COUNT(*) FROM dual WHERE 1.5 = '1.5'", 1722],
    ['SELECT :t + 1, :n FROM dual', { t: '0,5', n: 2.5 }, [[1.5, 2.5]]],
    ['SELECT s, n FROM nc ORDER BY s', [['2,5', 3.25], ['7', null]]],
  ];
  const refused = ["'..'", "'1.'", "'.'", "',.x'", "'+,'", "'.-'", "'<,'", "'>.'", ',.'];
  await withConnection(main, async (conn) => {
    await conn.execute("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
    await conn.execute('CREATE TABLE nc (s VARCHAR2(20), n NUMBER)');
    try {
      await conn.execute("INSERT INTO nc VALUES (2.5, '3,25')");
      await conn.execute('INSERT INTO nc (s) VALUES (7)');
      for (const c of cases)
        if (c.length === 3)
          await expectCase(conn, c[0], c[1], c[2]);
        else
          await expectCase(conn, c[0], [], c[1]);
      for (const v of refused)
        await assert.rejects(conn.execute(`ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ${v}`),
          { errorNum: v === ',.' ? 922 : 12705 }, v);
      // A refused value leaves the one set before.
      await expectCase(conn, 'SELECT TO_CHAR(0.5) FROM dual', [], [[',5']]);
      await conn.execute("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'");
      await expectCase(conn, "SELECT TO_CHAR(1.5) || '|' || TO_NUMBER('2.5') FROM dual", [], [['1.5|2.5']]);
    } finally {
      await conn.execute('DROP TABLE nc');
    }
  });
});

// NLS_DATE_LANGUAGE names months, days, meridians and eras in TO_CHAR, reads
// them in TO_DATE and in text converted by NLS_DATE_FORMAT: KOREAN's as
// Oracle writes them (a month's abbreviation is three characters wide).
// GERMAN names them too. NLS_LANGUAGE sets the date language; a language
// the server does not carry is ORA-12705, NLS_LANGUAGE other than AMERICAN
// ORA-03001.
test('names dates in the session NLS_DATE_LANGUAGE', async () => {
  const day = "DATE '2024-01-15'";
  const korean = [
    [`SELECT TO_CHAR(${day}, 'DD-MON-RR'), TO_CHAR(DATE '2024-11-05', 'DD-MON-RR') FROM dual`,
      [['15-1월 -24', '05-11월-24']]],
    [`SELECT TO_CHAR(${day}, 'MONTH"|"'), TO_CHAR(${day}, 'FMMONTH"|"'), TO_CHAR(DATE '2024-12-01', 'MONTH"|"') FROM dual`,
      [['1월 |', '1월|', '12월|']]],
    [`SELECT TO_CHAR(${day}, 'DY DAY'), TO_CHAR(${day} + 15 / 24, 'AM HH'), TO_CHAR(${day}, 'AD') FROM dual`,
      [['월 월요일', '오후 03', '서기']]],
    [`SELECT ${day} || '', TO_CHAR(TO_DATE('05-3월 -24', 'DD-MON-RR'), 'YYYY-MM-DD') FROM dual`,
      [['15-1월 -24', '2024-03-05']]],
    ["SELECT TO_CHAR(TO_DATE('2024-12-03 화요일 오후 1', 'YYYY-MM-DD DAY AM HH'), 'YYYY-MM-DD HH24') FROM dual",
      [['2024-12-03 13']]],
    [`SELECT COUNT(*) FROM dual WHERE ${day} = '15-1월 -24'`, [[1]]],
    ["SELECT TO_DATE('15-JAN-24', 'DD-MON-RR') FROM dual", 1843],
    ["SELECT value FROM nls_session_parameters WHERE parameter = 'NLS_DATE_LANGUAGE'", [['KOREAN']]],
  ];
  const american = [
    [`SELECT TO_CHAR(${day}, 'DD-MON-RR Dy Month'), ${day} || '' FROM dual`,
      [['15-JAN-24 Mon January  ', '15-JAN-24']]],
  ];
  const refused = [
    ['ALTER SESSION SET NLS_DATE_LANGUAGE = KLINGON', 12705],
    ["ALTER SESSION SET NLS_DATE_LANGUAGE = ''", 12705],
    ['ALTER SESSION SET NLS_LANGUAGE = KLINGON', 12705],
    ['ALTER SESSION SET NLS_LANGUAGE = KOREAN', 3001],
  ];
  await withConnection(main, async (conn) => {
    await conn.execute("ALTER SESSION SET NLS_DATE_LANGUAGE = 'korean'");
    for (const [sql, expected] of korean)
      await expectCase(conn, sql, [], expected);
    for (const [sql, errorNum] of refused)
      await assert.rejects(conn.execute(sql), { errorNum }, sql);
    await expectCase(conn, `SELECT TO_CHAR(${day}, 'MON') FROM dual`, [], [['1월 ']]);
    await conn.execute('ALTER SESSION SET NLS_DATE_LANGUAGE = GERMAN');
    await expectCase(conn, "SELECT TO_CHAR(DATE '2024-03-05', 'FMDay Month') FROM dual", [],
      [['Dienstag März']]);
    for (const language of ['NLS_LANGUAGE = AMERICAN', 'NLS_DATE_LANGUAGE = ENGLISH']) {
      await conn.execute("ALTER SESSION SET NLS_DATE_LANGUAGE = KOREAN");
      await conn.execute(`ALTER SESSION SET ${language}`);
      for (const [sql, expected] of american)
        await expectCase(conn, sql, [], expected);
    }
  });
});

// A DATE column or a DATE bound into a text column is written by the
// session's NLS_DATE_FORMAT, as a DATE literal or SYSDATE is.
test('writes DATE columns and binds into text by NLS_DATE_FORMAT', async () => {
  await withConnection(main, async (conn) => {
    await conn.execute("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD'");
    await conn.execute('CREATE TABLE dts (id NUMBER, d DATE, s VARCHAR2(40), c CHAR(12))');
    try {
      await conn.execute("INSERT INTO dts (id, d) VALUES (1, DATE '2024-01-02')");
      const steps = [
        ['UPDATE dts SET s = d, c = d WHERE id = 1', {}],
        ['UPDATE dts x SET x.s = x.d WHERE id = 1', {}],
        ['INSERT INTO dts (id, s, c) SELECT 2, d, d FROM dts WHERE id = 1', {}],
        ['INSERT INTO dts (id, s) SELECT 3, t.d FROM dts t WHERE t.id = 1', {}],
        ['INSERT INTO dts (id, s, c) VALUES (4, :b, :b2)',
          { b: { val: new Date(Date.UTC(2024, 0, 3, 12)), type: oracledb.DB_TYPE_DATE },
            b2: { val: new Date(Date.UTC(2024, 0, 4, 12)), type: oracledb.DB_TYPE_DATE } }],
        ['UPDATE dts SET s = :b WHERE id = 3',
          { b: { val: new Date(Date.UTC(2024, 0, 5)), type: oracledb.DB_TYPE_DATE } }],
      ];
      for (const [sql, binds] of steps)
        await conn.execute(sql, binds);
      await expectCase(conn, 'SELECT id, s, c FROM dts ORDER BY id', [], [
        [1, '2024/01/02', '2024/01/02  '], [2, '2024/01/02', '2024/01/02  '],
        [3, '2024/01/05', null], [4, '2024/01/03', '2024/01/04  ']]);
      // Text stays as it is.
      await conn.execute("INSERT INTO dts (id, s) VALUES (5, '2024-01-01 00:00:00')");
      await expectCase(conn, 'SELECT s FROM dts WHERE id = 5', [], [['2024-01-01 00:00:00']]);
    } finally {
      await conn.execute('DROP TABLE dts');
    }
  });
});

// End of the NLS parameter group.
// ===========================================================================
