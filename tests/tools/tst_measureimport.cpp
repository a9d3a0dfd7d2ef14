/*
 * Tests MeasureTableWriter::importCsv and the PQRS_IMPORT program. importCsv reads a CSV of
 * Measure, PQRS Topic, Coding System and Code and writes a table named after the target file's
 * base name. Accepted input is read back through SqliteProbe in rowid order, one string per row
 * with the fields joined by '|'. Rejected input must throw an AppError whose message starts with
 * the CSV path and, where known, the line, and must leave no file behind. The third argument of
 * importCsv decides whether an existing table may be replaced.
 */
#include "AppError.h"
#include "BuiltinMeasures.h"
#include "MeasureTableWriter.h"
#include "SqliteProbe.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

const QString header = QStringLiteral("Measure,PQRS Topic,Coding System,Code\n");
// Ordering by rowid gives the CSV's own row order, which the parses cases expect.
const QString measureRows = QStringLiteral(
    "SELECT Measure, \"PQRS Topic\", \"Coding System\", Code FROM \"T\" ORDER BY rowid");

// Writes the bytes exactly as given, with no encoding step, so the cases can hold a byte-order
// mark or invalid UTF-8.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMeasureImport : public QObject
{
    Q_OBJECT

private slots:
    void publishedList();
    void builtinRowsArePublished();
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void keepsExistingTable();
    void commandLine();
};

void TestMeasureImport::publishedList()
{
    const QString csv = QStringLiteral(PQRS_MEASURES_DIR "/measure-codes-2017-claims.csv");
    if (!QFileInfo::exists(csv))
        QSKIP("the published code list is not on this machine");
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("2016PQRSMeasures.adt"));
    // importCsv returns the number of rows written, and the table's own count must match it.
    QCOMPARE(MeasureTableWriter::importCsv(csv, table, false), 13591);

    SqliteProbe db(table);
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM \"2016PQRSMeasures\"")), 13591);
    QCOMPARE(db.count(QStringLiteral("SELECT count(DISTINCT Measure) FROM \"2016PQRSMeasures\"")),
             74);
    // 3403 + 58 + 276 + 9854 = 13591, so every row has one of these four coding systems.
    QCOMPARE(db.rows(QStringLiteral("SELECT \"Coding System\", count(*) FROM \"2016PQRSMeasures\" "
                                    "GROUP BY 1 ORDER BY 1")),
             (QStringList{"C4|3403", "CPT_II|58", "HCPCS|276", "I10|9854"}));
    // The lookups the candidate search makes, through the table's collation.
    QCOMPARE(db.rows(QStringLiteral("SELECT Measure FROM \"2016PQRSMeasures\" WHERE "
                                    "\"Coding System\" = 'I10' AND Code = 'E11.9  ' ORDER BY 1")),
             (QStringList{"001", "117"}));
    // A topic is found by measure, coding system and code together.
    QCOMPARE(
        db.rows(QStringLiteral("SELECT \"PQRS Topic\" FROM \"2016PQRSMeasures\" WHERE "
                               "Measure = '236' AND \"Coding System\" = 'C4' AND Code = '99214'")),
        QStringList{"Controlling High Blood Pressure"});
}

void TestMeasureImport::builtinRowsArePublished()
{
    const QString csv = QStringLiteral(PQRS_MEASURES_DIR "/measure-codes-2017-claims.csv");
    if (!QFileInfo::exists(csv))
        QSKIP("the published code list is not on this machine");
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("M.adt"));
    MeasureTableWriter::importCsv(csv, table, false);
    SqliteProbe db(table);
    // Each built-in code must match exactly one published row on all four fields, so a built-in
    // row missing from the list, or differing in any field, fails.
    for (const MeasureCode& c : builtinMeasureCodes()) {
        const QString sql = QStringLiteral("SELECT count(*) FROM M WHERE Measure = '%1' AND "
                                           "\"PQRS Topic\" = '%2' AND \"Coding System\" = '%3' "
                                           "AND Code = '%4'")
                                .arg(c.measure, c.topic, c.codingSystem, c.code);
        QVERIFY2(db.count(sql) == 1, qPrintable(sql));
    }
}

void TestMeasureImport::parses_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("plain") << QByteArray("Measure,PQRS Topic,Coding System,Code\n"
                                         "001,Diabetes,I10,E11.9\n001,Diabetes,C4,99213\n")
                           << QStringList{"001|Diabetes|I10|E11.9", "001|Diabetes|C4|99213"};
    // Doubled quotes inside a quoted field become one quote, the line break stays in the topic,
    // and quoted header names are accepted.
    QTest::newRow("quoted comma, quote and line break")
        << QByteArray("\"Measure\",\"PQRS Topic\",\"Coding System\",\"Code\"\n"
                      "130,\"Documentation, \"\"current\"\"\nmedications\",C4,99213\n"
                      "226,Screening,C4,99406\n")
        << QStringList{"130|Documentation, \"current\"\nmedications|C4|99213",
                       "226|Screening|C4|99406"};
    // The byte-order mark and carriage returns are dropped, and the last row is read without a
    // final line break.
    QTest::newRow("CRLF, byte-order mark, no final line break")
        << QByteArray("\xEF\xBB\xBFMeasure,PQRS Topic,Coding System,Code\r\n"
                      "236,Controlling High Blood Pressure,I10,I10\r\n236,Controlling High Blood "
                      "Pressure,C4,99214")
        << QStringList{"236|Controlling High Blood Pressure|I10|I10",
                       "236|Controlling High Blood Pressure|C4|99214"};
    // Blank lines are skipped and blanks around each value are trimmed; for example, " 047 " is
    // stored as "047".
    QTest::newRow("blanks around values, blank lines")
        << QByteArray("Measure,PQRS Topic,Coding System,Code\n\n 047 ,Care Plan , C4 ,99214  \n\n")
        << QStringList{"047|Care Plan|C4|99214"};
    QTest::newRow("header only") << header.toUtf8() << QStringList{};
    // 50 characters is the longest topic accepted, and 51 is rejected below. An empty topic is
    // allowed, unlike an empty Measure, Coding System or Code.
    QTest::newRow("topic of 50 characters, empty topic")
        << QByteArray("Measure,PQRS Topic,Coding System,Code\n001,") + QByteArray(50, 'x') +
               QByteArray(",I10,E11.9\n002,,I10,E11.9\n")
        << QStringList{QStringLiteral("001|%1|I10|E11.9").arg(QString(50, QLatin1Char('x'))),
                       "002||I10|E11.9"};
    QTest::newRow("UTF-8 topic")
        << QByteArray("Measure,PQRS Topic,Coding System,Code\n099,Br\xC3\xBCste,I10,C50.011\n")
        << QStringList{QStringLiteral("099|Br\u00fcste|I10|C50.011")};
}

void TestMeasureImport::parses()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("codes.csv"));
    writeFile(csvPath, csv);
    const QString table = dir.filePath(QStringLiteral("T.adt"));
    QCOMPARE(MeasureTableWriter::importCsv(csvPath, table, false), rows.size());
    QCOMPARE(SqliteProbe(table).rows(measureRows), rows);
}

void TestMeasureImport::rejects_data()
{
    QTest::addColumn<QByteArray>("csv");
    // line is the 1-based line of the file that the message must name; -1 means the message
    // carries the path alone.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray h = header.toUtf8();
    QTest::newRow("empty file") << QByteArray() << 1 << "header";
    QTest::newRow("bad header") << QByteArray("Measure,Topic,Coding System,Code\n001,D,I10,E11.9\n")
                                << 1 << "header";
    QTest::newRow("missing field") << h + "001,Diabetes,I10,E11.9\n001,Diabetes,I10\n"
                                   << 3 << "3 fields";
    QTest::newRow("extra field") << h + "001,Diabetes,I10,E11.9,x\n" << 2 << "5 fields";
    QTest::newRow("empty code") << h + "001,Diabetes,I10,E11.9\n001,Diabetes,C4,\n"
                                << 3 << "empty Code";
    // A quoted code of blanks is trimmed to empty and rejected like a missing one.
    QTest::newRow("blank code") << h + "001,Diabetes,C4,\"  \"\n" << 2 << "empty Code";
    QTest::newRow("empty measure") << h + ",Diabetes,I10,E11.9\n" << 2 << "empty Measure";
    QTest::newRow("empty coding system") << h + "001,Diabetes,,E11.9\n"
                                         << 2 << "empty Coding System";
    QTest::newRow("unterminated quote")
        << h + "001,Diabetes,I10,E11.9\n001,\"Diabetes,I10,E11.65\n001,Diabetes,C4,99213\n"
        << 3 << "not closed";
    QTest::newRow("text after closing quote") << h + "001,\"Diabetes\"x,I10,E11.9\n"
                                              << 2 << "after a closing quote";
    QTest::newRow("quote inside a field") << h + "001,Dia\"betes,I10,E11.9\n" << 2 << "quote";
    QTest::newRow("topic too long")
        << h + "001,Diabetes,I10,E11.9\n002," + QByteArray(51, 'x') + ",I10,E11.9\n"
        << 3 << "PQRS Topic longer than 50";
    QTest::newRow("measure too long") << h + QByteArray(51, '1') + ",Diabetes,I10,E11.9\n"
                                      << 2 << "Measure longer than 50";
    QTest::newRow("line numbers count the lines of quoted fields")
        << h + "001,\"Diab\netes\",I10,E11.9\n001,Diabetes,I10\n"
        << 4 << "3 fields";
    // A repeated row would list each of its candidates twice.
    QTest::newRow("repeated row") << h + "001,Diabetes,I10,E11.9\n001,Diabetes,I10,E11.9 \n"
                                  << 3 << "twice";
    // This row holds a byte that is not valid UTF-8, and the message carries no line number.
    QTest::newRow("not UTF-8") << h + "099,Br\xFCste,I10,C50.011\n" << -1 << "UTF-8";
}

void TestMeasureImport::rejects()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The path contains a space, which the message must reproduce unchanged.
    const QString csvPath = dir.filePath(QStringLiteral("bad codes.csv"));
    writeFile(csvPath, csv);
    const QString table = dir.filePath(QStringLiteral("2016PQRSMeasures.adt"));
    try {
        MeasureTableWriter::importCsv(csvPath, table, false);
        QFAIL("accepted");
    } catch (const AppError& e) {
        // The expected prefix is "<path>, line <n>: " when the line is known, and "<path>: "
        // otherwise.
        const QString where = line > 0 ? QStringLiteral("%1, line %2: ").arg(csvPath).arg(line)
                                       : csvPath + QStringLiteral(": ");
        QVERIFY2(e.message().startsWith(where), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // Neither the table nor a partly written stand-in is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("bad codes.csv")});
}

void TestMeasureImport::keepsExistingTable()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    writeFile(good, header.toUtf8() + "001,Diabetes,I10,E11.9\n");
    writeFile(bad, header.toUtf8() + "236,Blood pressure,I10,I10\n236,Blood pressure,C4\n");
    writeFile(other, header.toUtf8() + "236,Blood pressure,I10,I10\n");
    // The table is first written from good.csv. other.csv is valid, and bad.csv has a short second
    // row.
    const QString table = dir.filePath(QStringLiteral("T.adt"));
    MeasureTableWriter::importCsv(good, table, false);
    const QByteArray before = contentOf(table);

    // With false, an existing table is refused even for valid input, and its bytes stay the same.
    QVERIFY_THROWS_EXCEPTION(AppError, MeasureTableWriter::importCsv(other, table, false));
    QCOMPARE(contentOf(table), before);
    // With replacing allowed, an invalid file still throws and leaves the old table unchanged,
    // byte for byte.
    QVERIFY_THROWS_EXCEPTION(AppError, MeasureTableWriter::importCsv(bad, table, true));
    QCOMPARE(contentOf(table), before);

    // A valid file with replacing allowed replaces the whole table, so only the row from other.csv
    // is left.
    QCOMPARE(MeasureTableWriter::importCsv(other, table, true), 1);
    QCOMPARE(SqliteProbe(table).rows(measureRows), QStringList{"236|Blood pressure|I10|I10"});
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(table).constData(), &st), 0);
    // After the replace, the permission bits must be exactly 0600: read and write for the owner
    // only.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

void TestMeasureImport::commandLine()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("codes.csv"));
    writeFile(csv, header.toUtf8() + "001,Diabetes,I10,E11.9\n001,Diabetes,C4,99213\n");
    const QString table = dir.filePath(QStringLiteral("M.adt"));

    QProcess run;
    // Arguments are the CSV and the target table path; on success the output starts with the row
    // count.
    run.start(QStringLiteral(PQRS_IMPORT), {csv, table});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(run.readAllStandardOutput().startsWith("2 rows imported"));

    // The same target again, without any replacing option, is refused with status 1 because the
    // table exists.
    run.start(QStringLiteral(PQRS_IMPORT), {csv, table});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(run.readAllStandardError().contains("already exists"));

    // With the target argument missing, the program exits with status 2.
    run.start(QStringLiteral(PQRS_IMPORT), {csv});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestMeasureImport)
#include "tst_measureimport.moc"
