/*
 * Table-driven test of NormalizeDataPath under both path conventions, plus a check that the
 * one-argument form follows nativePathConvention(). normalize_data lists an input and its expected
 * output for each convention, and normalize runs each row through the two-argument form. The rows
 * set the rules: Windows upper-cases only ASCII a to z and ends the path with a backslash, POSIX
 * keeps case and ends it with a slash, and an empty path stays empty.
 */
#include "Parvelin.h"

#include <QTest>

// Lets PathConvention serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(PathConvention)

class TestNormalizeDataPath : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data();
    void normalize();
    void oneArgumentFormUsesNativeConvention();
};

void TestNormalizeDataPath::normalize_data()
{
    QTest::addColumn<PathConvention>("convention");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const auto windows = PathConvention::Windows;
    const auto posix = PathConvention::Posix;
    QTest::newRow("windows: separator added") << windows << "c:\\data"
                                              << "C:\\DATA\\";
    QTest::newRow("windows: separator kept") << windows << "c:\\data\\"
                                             << "C:\\DATA\\";
    QTest::newRow("windows: empty") << windows << ""
                                    << "";
    QTest::newRow("windows: lone separator") << windows << "\\"
                                             << "\\";
    // Only a backslash counts as ending the path, so a trailing slash still gets a backslash after
    // it.
    QTest::newRow("windows: slash is not a separator") << windows << "c:/data/"
                                                       << "C:/DATA/\\";
    // Letters outside a to z, such as ö and ä, keep their case while the ASCII letters around them
    // are upper-cased.
    QTest::newRow("windows: only a to z") << windows << QString::fromUtf8("c:\\größe\\ärzte")
                                          << QString::fromUtf8("C:\\GRößE\\äRZTE\\");
    QTest::newRow("windows: unc path") << windows << "\\\\server\\share\\Medi"
                                       << "\\\\SERVER\\SHARE\\MEDI\\";
    QTest::newRow("posix: separator added") << posix << "/srv/data"
                                            << "/srv/data/";
    QTest::newRow("posix: separator kept") << posix << "/srv/Data/"
                                           << "/srv/Data/";
    QTest::newRow("posix: empty") << posix << ""
                                  << "";
    // Under POSIX a trailing backslash is an ordinary file name character, so a slash is still
    // appended.
    QTest::newRow("posix: backslash is a file name character") << posix << "/srv/a\\"
                                                               << "/srv/a\\/";
    QTest::newRow("posix: case kept") << posix << QString::fromUtf8("/srv/Ärzte/practice1")
                                      << QString::fromUtf8("/srv/Ärzte/practice1/");
}

void TestNormalizeDataPath::normalize()
{
    QFETCH(PathConvention, convention);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeDataPath(path, convention), expected);
}

void TestNormalizeDataPath::oneArgumentFormUsesNativeConvention()
{
#ifdef Q_OS_WIN
    QCOMPARE(nativePathConvention(), PathConvention::Windows);
#else
    QCOMPARE(nativePathConvention(), PathConvention::Posix);
#endif
    // Each one-argument call must equal the two-argument call with the native convention,
    // whichever convention that is on this build.
    QCOMPARE(NormalizeDataPath("c:\\Data"), NormalizeDataPath("c:\\Data", nativePathConvention()));
    QCOMPARE(NormalizeDataPath("/x/Y"), NormalizeDataPath("/x/Y", nativePathConvention()));
}

QTEST_GUILESS_MAIN(TestNormalizeDataPath)
#include "tst_normalizedatapath.moc"
