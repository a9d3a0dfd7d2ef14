// The tools write the same practice and measure table in both layouts: every row of every
// table, read through SQL, is the same in the stand-in files and in the genuine ones.

#include "AdtCatalog.h"
#include "AppError.h"
#include "SqlRows.h"
#include "SqliteUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Runs the program and waits up to 120 seconds. A timeout, a crash or a non-zero exit returns the
// standard error text with " (failed)" appended, so the result is non-empty even when the program
// wrote nothing. Success returns an empty string.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError()) + QStringLiteral(" (failed)");
    return QString();
}

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void bothLayoutsHoldTheSameRows_data();
    void bothLayoutsHoldTheSameRows();
};

void TestFormats::bothLayoutsHoldTheSameRows_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("demo") << QStringLiteral(PQRS_DEMO) << QStringList{};
    QTest::newRow("generated practice")
        << QStringLiteral(PQRS_GENPRACTICE) << QStringList{"--rows", "3000", "--seed", "7"};
    QTest::newRow("published measure list")
        << QStringLiteral(PQRS_DEMO)
        << QStringList{"--measures", PQRS_MEASURES_DIR "/measure-codes-2017-claims.csv"};
}

void TestFormats::bothLayoutsHoldTheSameRows()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // Both outputs go under one temporary directory: the default layout in "sqlite" and the layout
    // asked for with --format adt in "adt". Each run gets the same extra arguments, so both must
    // yield the same rows.
    const QString standIn = dir.filePath(QStringLiteral("sqlite"));
    const QString genuine = dir.filePath(QStringLiteral("adt"));
    QString error = run(program, QStringList{standIn} + args);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = run(program, QStringList{genuine, "--format", "adt"} + args);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // An empty in-memory database: the ADT tables are copied into its main schema and the SQLite
    // outputs are attached beside them, so one connection can compare both.
    SqliteUtil::Database db(QStringLiteral(":memory:"));
    // Turns an AppError thrown by the step into its message and returns an empty string on
    // success, so the checks below can print the reason. Other exceptions are not caught here.
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    auto exec = [&](const QString& sql) { return attempt([&] { db.exec(sql); }); };
    auto copy = [&](const QString& name, const QString& path) {
        return attempt(
            [&] { AdtCatalog::copyTable(db.handle(), QStringLiteral("main"), name, path); });
    };
    // Reads the first column of the first row as an integer, or -1 when the query returns no rows.
    auto count = [&](const QString& sql) {
        const QStringList rows = sqlRows(db.handle(), sql);
        return rows.isEmpty() ? qint64(-1) : rows.first().toLongLong();
    };
    // Returns the first row, or an empty string when there is none; it is used only to show a
    // differing row in a failure message.
    auto firstRow = [&](const QString& sql) { return sqlRows(db.handle(), sql).value(0); };
    QVERIFY(exec(QStringLiteral("ATTACH '%1/practice/mwddf.add' AS s").arg(standIn)).isEmpty());
    QVERIFY(
        exec(QStringLiteral("ATTACH '%1/root/Kestrowan/2016PQRSMeasures.adt' AS m").arg(standIn))
            .isEmpty());
    const QStringList tables{"MWTRN", "MWCLA", "MWINS", "MWDIA"};
    for (const QString& t : tables) {
        error = copy(t, QStringLiteral("%1/practice/%2.ADT").arg(genuine, t));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    error = copy(QStringLiteral("MEASURES"),
                 genuine + QStringLiteral("/root/Kestrowan/2016PQRSMeasures.adt"));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QList<QPair<QString, QString>> pairs;
    for (const QString& t : tables)
        pairs.append({QStringLiteral("main.") + t, QStringLiteral("s.") + t});
    // The measure table's name starts with a digit, so it is quoted on the attached side.
    pairs.append({QStringLiteral("main.MEASURES"), QStringLiteral("m.\"2016PQRSMeasures\"")});
    for (const auto& [g, s] : pairs) {
        const qint64 rows = count(QStringLiteral("select count(*) from %1").arg(s));
        // A table empty in both layouts would pass the comparisons below, so each must hold rows.
        QVERIFY2(rows > 0, qPrintable(s));
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(g)), rows);
        // EXCEPT works on distinct rows in both directions, so these find rows present on one side
        // only; equal totals are left to the count check above.
        const QString gOnly = QStringLiteral("select * from %1 except select * from %2").arg(g, s);
        const QString sOnly = QStringLiteral("select * from %2 except select * from %1").arg(g, s);
        QVERIFY2(count(QStringLiteral("select count(*) from (%1)").arg(gOnly)) == 0,
                 qPrintable(g + QStringLiteral(": ") + firstRow(gOnly)));
        QVERIFY2(count(QStringLiteral("select count(*) from (%1)").arg(sOnly)) == 0,
                 qPrintable(s + QStringLiteral(": ") + firstRow(sOnly)));
    }
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
