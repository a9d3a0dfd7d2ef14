-- The set-based reference for the candidate search: the same text-list lines (as a set with
-- repeats: the walk's order is not reproduced) and the same set of confirmed (chart number,
-- measure) pairs, computed in one pass of SQL.
-- Run with the practice dictionary as the main database and the measure table attached as m.
.bail on
CREATE TEMP TABLE trn AS
    SELECT [Chart Number] AS chart, [Date From] AS dfrom, [Case Number] AS caseno,
           [Claim Number] AS claim, [Diagnosis Code 1] AS dx
      FROM MWTRN WHERE [Diagnosis Code 1] <> '' AND [Transaction Type] = 'A'
                   AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis Code 2]
      FROM MWTRN
      WHERE [Diagnosis Code 2] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis Code 3]
      FROM MWTRN
      WHERE [Diagnosis Code 3] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis Code 4]
      FROM MWTRN
      WHERE [Diagnosis Code 4] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis_Code5]
      FROM MWTRN
      WHERE [Diagnosis_Code5] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis_Code6]
      FROM MWTRN
      WHERE [Diagnosis_Code6] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis_Code7]
      FROM MWTRN
      WHERE [Diagnosis_Code7] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT [Chart Number], [Date From], [Case Number], [Claim Number], [Diagnosis_Code8]
      FROM MWTRN
      WHERE [Diagnosis_Code8] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend;

-- The ICD-10 code of a practice diagnosis code is that of its first row in "Code 1" order.
CREATE TEMP TABLE dia (code1 TEXT PRIMARY KEY, icd TEXT) WITHOUT ROWID;
INSERT INTO dia
    SELECT [Code 1], rtrim([Code 3]) FROM MWDIA d
     WHERE d.rowid = (SELECT min(rowid) FROM MWDIA e WHERE e.[Code 1] = d.[Code 1])
       AND rtrim(ifnull([Code 3], '')) <> '';

-- A line names the carrier of the transaction's claim, if the claim has one that is on file.
CREATE TEMP TABLE cand AS
    SELECT t.chart, t.dfrom, rtrim(ms.[PQRS Topic]) AS topic, rtrim(ms.Measure) AS measure,
           t.caseno, t.claim, ifnull(rtrim(ins.Name), '') AS carrier
      FROM trn t
      CROSS JOIN dia ON dia.code1 = rtrim(t.dx)
      CROSS JOIN m.[2016PQRSMeasures] ms ON ms.[Coding System] = 'I10' AND ms.Code = dia.icd
      LEFT JOIN MWCLA c ON c.[Claim Number] = t.claim
      LEFT JOIN MWINS ins ON ins.Code = c.[Insurance Carrier 1]
                         AND rtrim(c.[Insurance Carrier 1]) <> '';

SELECT 'line', topic, measure, rtrim(chart), ifnull(caseno, ''), ifnull(claim, ''), carrier
  FROM cand;

SELECT 'pair', chart, measure FROM (
    SELECT DISTINCT c.chart, c.measure FROM cand c
     WHERE EXISTS (SELECT 1 FROM MWTRN s
                     JOIN m.[2016PQRSMeasures] pc
                       ON pc.Measure = c.measure AND pc.[Coding System] = 'C4'
                      AND pc.Code = rtrim(s.[Procedure Code])
                    WHERE s.[Chart Number] = c.chart AND s.[Date From] = c.dfrom
                      AND s.[Transaction Type] < 'I'))
 ORDER BY chart, measure;
