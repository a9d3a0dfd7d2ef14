/*
 * Checks that a RunLockFile whose callback throws during construction leaves the process's number
 * of open file descriptors unchanged. The count comes from the entries in /proc/self/fd, so the
 * test needs a Linux-style /proc.
 */
#include "RunLockFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The POSIX side of the run lock; RunLock's own behaviour is tested with the matching.
class TestRunLockFile : public QObject
{
    Q_OBJECT

private slots:
    void throwingPumpLeavesNothingOpen()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::wstring lock = dir.filePath(QStringLiteral("PQRSTemp.adt.lock")).toStdWString();
        const std::wstring results = dir.filePath(QStringLiteral("PQRSTemp.adt")).toStdWString();
        // Kept alive for the whole test, so the second object below is built with the same lock
        // and results paths already in use by this one.
        const RunLockFile holder(lock, results, 0, nullptr);
        const auto openDescriptors = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::Files | QDir::System)
                .size();
        };
        // Counted after holder is built, so only descriptors left open by the failing constructor
        // can change the number.
        const qsizetype before = openDescriptors();
        struct Stop
        {
        };
        // The callback's Stop must reach the caller rather than be swallowed.
        QVERIFY_THROWS_EXCEPTION(Stop, RunLockFile(lock, results, 10000, [] { throw Stop(); }));
        QCOMPARE(openDescriptors(), before);
    }
};

QTEST_APPLESS_MAIN(TestRunLockFile)
#include "tst_runlockfile.moc"
