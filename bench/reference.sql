-- The set-based reference for the candidate search: the same text-list line count and the
-- same set of confirmed (chart number, measure) pairs, computed in one pass of SQL.
-- Run with the practice dictionary as the main database and the measure table attached as m.
.bail on
CREATE TEMP TABLE trn AS
    SELECT rowid AS rid, [Chart Number] AS chart, [Date From] AS dfrom, [Diagnosis Code 1] AS dx
      FROM MWTRN WHERE [Diagnosis Code 1] <> '' AND [Transaction Type] = 'A'
                   AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis Code 2] FROM MWTRN
      WHERE [Diagnosis Code 2] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis Code 3] FROM MWTRN
      WHERE [Diagnosis Code 3] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis Code 4] FROM MWTRN
      WHERE [Diagnosis Code 4] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis_Code5] FROM MWTRN
      WHERE [Diagnosis_Code5] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis_Code6] FROM MWTRN
      WHERE [Diagnosis_Code6] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis_Code7] FROM MWTRN
      WHERE [Diagnosis_Code7] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend
    UNION ALL SELECT rowid, [Chart Number], [Date From], [Diagnosis_Code8] FROM MWTRN
      WHERE [Diagnosis_Code8] <> '' AND [Transaction Type] < 'I'
        AND [Date From] >= :dbegin AND [Date From] <= :dend;

-- The ICD-10 code of a practice diagnosis code is that of its first row in "Code 1" order.
CREATE TEMP TABLE dia (code1 TEXT PRIMARY KEY, icd TEXT) WITHOUT ROWID;
INSERT INTO dia
    SELECT [Code 1], rtrim([Code 3]) FROM MWDIA d
     WHERE d.rowid = (SELECT min(rowid) FROM MWDIA e WHERE e.[Code 1] = d.[Code 1])
       AND rtrim(ifnull([Code 3], '')) <> '';

CREATE TEMP TABLE cand AS
    SELECT t.chart, t.dfrom, ms.Measure AS measure
      FROM trn t
      CROSS JOIN dia ON dia.code1 = rtrim(t.dx)
      CROSS JOIN m.[2016PQRSMeasures] ms ON ms.[Coding System] = 'I10' AND ms.Code = dia.icd;

SELECT 'lines', count(*) FROM cand;

SELECT 'pair', chart, measure FROM (
    SELECT DISTINCT c.chart, c.measure FROM cand c
     WHERE EXISTS (SELECT 1 FROM MWTRN s
                     JOIN m.[2016PQRSMeasures] pc
                       ON pc.Measure = c.measure AND pc.[Coding System] = 'C4'
                      AND pc.Code = rtrim(s.[Procedure Code])
                    WHERE s.[Chart Number] = c.chart AND s.[Date From] = c.dfrom
                      AND s.[Transaction Type] < 'I'))
 ORDER BY chart, measure;
