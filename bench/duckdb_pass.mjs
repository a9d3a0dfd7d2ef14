// The set-based pass of bench/reference.sql on DuckDB with two threads, for comparison with
// pqrs-batch: the stand-in's tables are exported with the sqlite3 shell and loaded (both timed
// as part of the pass), then the list's lines and the confirmed (chart number, measure) pairs
// are counted. Prints "lines N pairs M seconds S".
// usage: node bench/duckdb_pass.mjs PRACTICE_DIR ROOT_DIR   (with @duckdb/node-api installed)
import { DuckDBInstance } from '@duckdb/node-api';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [practice, root] = process.argv.slice(2);
const started = process.hrtime.bigint();
const work = mkdtempSync(join(tmpdir(), 'pqrs-duckdb-'));
try {
    const exportCsv = (file, sql, name) => {
        const out = join(work, name + '.csv');
        writeFileSync(out, execFileSync('sqlite3', ['-readonly', '-csv', '-header', file, sql],
                                        { maxBuffer: 1 << 30 }));
        return out;
    };
    const dx = ['Diagnosis Code 1', 'Diagnosis Code 2', 'Diagnosis Code 3', 'Diagnosis Code 4',
                'Diagnosis_Code5', 'Diagnosis_Code6', 'Diagnosis_Code7', 'Diagnosis_Code8'];
    const dictionary = join(practice, 'mwddf.add');
    const trn = exportCsv(dictionary,
        'SELECT "Chart Number" AS chart, "Date From" AS dfrom, "Case Number" AS caseno, ' +
        '"Claim Number" AS claim, "Transaction Type" AS type, "Procedure Code" AS proc, ' +
        dx.map((d, i) => `"${d}" AS dx${i + 1}`).join(', ') + ' FROM MWTRN', 'trn');
    const cla = exportCsv(dictionary, 'SELECT rowid AS rid, "Claim Number" AS claim, ' +
        '"Insurance Carrier 1" AS carrier FROM MWCLA', 'cla');
    const ins = exportCsv(dictionary, 'SELECT rowid AS rid, Code AS code, Name AS name FROM MWINS',
                          'ins');
    const dia = exportCsv(dictionary, 'SELECT rowid AS rid, "Code 1" AS code1, "Code 3" AS icd ' +
        'FROM MWDIA', 'dia');
    const ms = exportCsv(join(root, 'Kestrowan', '2016PQRSMeasures.adt'),
        'SELECT Measure AS measure, "PQRS Topic" AS topic, "Coding System" AS cs, Code AS code ' +
        'FROM "2016PQRSMeasures"', 'ms');

    const db = await DuckDBInstance.create(':memory:', { threads: '2' });
    const con = await db.connect();
    const load = (name, file) => con.run(
        `CREATE TABLE ${name} AS SELECT * FROM read_csv('${file}', header = true, ` +
        `all_varchar = true)`);
    await load('mwtrn', trn);
    await load('mwcla', cla);
    await load('mwins', ins);
    await load('mwdia', dia);
    await load('ms', ms);
    const branches = dx.map((_, i) =>
        `SELECT chart, dfrom, caseno, claim, dx${i + 1} AS dx FROM mwtrn ` +
        `WHERE coalesce(dx${i + 1}, '') <> '' AND type ${i === 0 ? "= 'A'" : "< 'I'"} ` +
        `AND dfrom >= '2016-01-01' AND dfrom <= '2016-12-31'`).join(' UNION ALL ');
    await con.run(`CREATE TABLE cand AS
        WITH trn AS (${branches}),
        dia AS (SELECT code1, rtrim(icd) AS icd FROM mwdia
                 QUALIFY row_number() OVER (PARTITION BY code1 ORDER BY rid::BIGINT) = 1),
        cla AS (SELECT claim, carrier FROM mwcla
                 QUALIFY row_number() OVER (PARTITION BY claim ORDER BY rid::BIGINT) = 1),
        ins AS (SELECT code, name FROM mwins
                 QUALIFY row_number() OVER (PARTITION BY code ORDER BY rid::BIGINT) = 1)
        SELECT t.chart, t.dfrom, m.topic, m.measure, t.caseno, t.claim,
               coalesce(ins.name, '') AS carrier
          FROM trn t
          JOIN dia ON dia.code1 = rtrim(t.dx) AND coalesce(dia.icd, '') <> ''
          JOIN ms m ON m.cs = 'I10' AND m.code = dia.icd
          LEFT JOIN cla ON cla.claim = t.claim
          LEFT JOIN ins ON ins.code = cla.carrier AND rtrim(cla.carrier) <> ''`);
    const lines = (await con.runAndReadAll('SELECT count(*) FROM cand')).getRows()[0][0];
    const pairs = (await con.runAndReadAll(`SELECT count(*) FROM (
        SELECT DISTINCT c.chart, c.measure FROM cand c
         WHERE EXISTS (SELECT 1 FROM mwtrn s JOIN ms pc
                         ON pc.measure = c.measure AND pc.cs = 'C4' AND pc.code = rtrim(s.proc)
                        WHERE s.chart = c.chart AND s.dfrom = c.dfrom AND s.type < 'I'))`))
        .getRows()[0][0];
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    console.log(`lines ${lines} pairs ${pairs} seconds ${seconds.toFixed(2)}`);
} finally {
    rmSync(work, { recursive: true, force: true });
}
