/*
 * Tests the readers of the Current Practice and Root Data Path values from a per-user registry
 * export in the .reg text format, kept under XDG_CONFIG_HOME. initTestCase points XDG_CONFIG_HOME
 * at a temporary folder, and init deletes the hive before every row, so each row starts with
 * either no file or exactly the bytes writeHive puts there. readValue covers parsing, encodings,
 * deletions and the type check. damagedFile checks the reported line number, notAnExportFile
 * covers paths that must not be read as text, and valueData calls RegFileParser directly for each
 * data type.
 */
#include "AppError.h"
#include "Parvelin.h"
#include "RegFileParser.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {
const QByteArray header5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray medisoft = "[HKEY_CURRENT_USER\\Software\\Medisoft]\r\n";
// Sentinel hive value: readValue writes no file at all for rows that carry it.
const QByteArray noFile = "<no file>";

// Encodes text as UTF-16 little-endian after a byte-order mark, writing each QString code unit low
// byte first.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}
} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readValue_data();
    void readValue();
    void damagedFile_data();
    void damagedFile();
    void notAnExportFile_data();
    void notAnExportFile();
    void valueData_data();
    void valueData();
    void hivePathFollowsXdgConfigHome();

private:
    // Matches what initTestCase sets up: with XDG_CONFIG_HOME at m_dir, the readers expect the
    // hive in its kestrowan subfolder.
    QString hivePath() const { return m_dir.path() + "/kestrowan/registry.reg"; }
    void writeHive(const QByteArray& bytes);

    QTemporaryDir m_dir;
};

void TestRegistry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any reader runs, so every test resolves the hive inside the temporary folder
    // rather than the user's configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    QVERIFY(QDir().mkpath(m_dir.path() + "/kestrowan"));
}

void TestRegistry::init()
{
    // Does nothing when no file exists. After it, every row starts from the state its data
    // describes.
    QFile::remove(hivePath());
}

void TestRegistry::writeHive(const QByteArray& bytes)
{
    QFile file(hivePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A failing check records the failure and returns from writeHive only, so the calling test
    // goes on against a missing or short file.
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestRegistry::readValue_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<QString>("practice");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("error"); // for the root value; empty: none

    // Raw bytes as an export holds them: each backslash in the data is doubled, so the expected
    // strings below have single backslashes.
    const QByteArray both = "\"Current Practice\"=\"C:\\\\Medisoft\\\\Data\\\\Practice1\"\r\n"
                            "\"Root Data Path\"=\"C:\\\\Medisoft\\\\\"\r\n";
    const QString practice = "C:\\Medisoft\\Data\\Practice1";
    const QString root = "C:\\Medisoft\\";

    QTest::newRow("no file") << noFile << ""
                             << ""
                             << "";
    QTest::newRow("plain strings") << header5 + medisoft + both << practice << root << "";
    QTest::newRow("no Medisoft key")
        << header5 + "[HKEY_CURRENT_USER\\Software\\Other]\r\n" + both << ""
        << ""
        << "";
    QTest::newRow("another hive") << header5 + "[HKEY_LOCAL_MACHINE\\Software\\Medisoft]\r\n" + both
                                  << ""
                                  << ""
                                  << "";
    // A key header with no values under it gives empty results, not an error.
    QTest::newRow("no values") << header5 + medisoft << ""
                               << ""
                               << "";
    // Key paths and value names are matched without regard to case.
    QTest::newRow("names in any case")
        << header5 + "[hkey_current_user\\SOFTWARE\\medisoft]\r\n\"ROOT data PATH\"=\"/srv\"\r\n"
        << ""
        << "/srv"
        << "";
    QTest::newRow("escaped quote and blanks around =")
        << header5 + medisoft + "\"Root Data Path\" = \"say \\\"hi\\\"\"  \r\n"
        << ""
        << "say \"hi\""
        << "";
    // @ sets the key's default value, which is not taken as the value named Root Data Path.
    QTest::newRow("default value is not a named value") << header5 + medisoft + "@=\"/default\"\r\n"
                                                        << ""
                                                        << ""
                                                        << "";
    // Bare LF line ends, comment lines starting with ';', blank lines and leading blanks are all
    // accepted.
    QTest::newRow("LF line ends, comments, indentation")
        << QByteArray("Windows Registry Editor Version 5.00\n; exported by hand\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                      "  ; the practice\n  \"Current Practice\"=\"/p\"\n")
        << "/p"
        << ""
        << "";
    QTest::newRow("UTF-8 with BOM")
        << "\xef\xbb\xbf" + header5 + medisoft + "\"Root Data Path\"=\"/srv/Ärzte\"\r\n"
        << "" << QString::fromUtf8("/srv/Ärzte") << "";
    QTest::newRow("UTF-16LE with BOM")
        << utf16le(
               QString::fromUtf8(header5 + medisoft + "\"Root Data Path\"=\"C:\\\\Ärzte\\\\\"\r\n"))
        << "" << QString::fromUtf8("C:\\Ärzte\\") << "";
    // "%ROOT%\x" as UTF-16LE with its NUL, spread over two lines; returned unexpanded.
    QTest::newRow("expandable string")
        << header5 + medisoft +
               "\"Root Data Path\"=hex(2):25,00,52,00,4f,00,4f,00,54,00,25,00,\\\r\n"
               "  5c,00,78,00,00,00\r\n"
        << ""
        << "%ROOT%\\x"
        << "";
    // In a REGEDIT4 file hex(2) data has one byte per character, unlike the two-byte units in the
    // version 5 row above, as the expected value shows.
    QTest::newRow("REGEDIT4 with an 8-bit expandable string")
        << QByteArray("REGEDIT4\r\n\r\n") + medisoft +
               "\"Root Data Path\"=hex(2):25,52,25,5c,00\r\n\"Current Practice\"=\"/p\"\r\n"
        << "/p"
        << "%R%\\"
        << "";
    // The same key may appear twice; a value set later overrides the earlier one.
    QTest::newRow("later value wins") << header5 + medisoft + "\"Root Data Path\"=\"/a\"\r\n" +
                                             medisoft + "\"Root Data Path\"=\"/b\"\r\n"
                                      << ""
                                      << "/b"
                                      << "";
    // =- removes a value set earlier, while the other value under the same key survives.
    QTest::newRow("deleted value") << header5 + medisoft + both + "\"Root Data Path\"=-\r\n"
                                   << practice << ""
                                   << "";
    QTest::newRow("deleted key") << header5 + medisoft + both +
                                        "[-HKEY_CURRENT_USER\\Software\\Medisoft]\r\n"
                                 << ""
                                 << ""
                                 << "";
    // Deleting a parent key also removes its subkeys and their values.
    QTest::newRow("deleted parent key")
        << header5 + medisoft + both + "[-HKEY_CURRENT_USER\\Software]\r\n"
        << ""
        << ""
        << "";
    // Value lines after a [-...] header belong to no live key and are dropped without an error.
    QTest::newRow("values under a deleted key are dropped")
        << header5 + "[-HKEY_CURRENT_USER\\Software\\Medisoft]\r\n" + both << ""
        << ""
        << "";
    // A deletion clears only what came before it; values given after the key header reappears are
    // kept.
    QTest::newRow("key written again after its deletion")
        << header5 + medisoft + both + "[-HKEY_CURRENT_USER\\Software\\Medisoft]\r\n" + medisoft +
               "\"Root Data Path\"=\"/new\"\r\n"
        << ""
        << "/new"
        << "";
    // A non-string type makes ReadRootDataPath raise the quoted message, while ReadCurrentPractice
    // on the same key still returns its value.
    QTest::newRow("dword") << header5 + medisoft +
                                  "\"Current Practice\"=\"/p\"\r\n"
                                  "\"Root Data Path\"=dword:00000001\r\n"
                           << "/p"
                           << ""
                           << "Invalid data type for 'Root Data Path'";
    QTest::newRow("binary") << header5 + medisoft + "\"Root Data Path\"=hex:2f,00\r\n"
                            << ""
                            << ""
                            << "Invalid data type for 'Root Data Path'";
    // Single-digit bytes such as 0 are accepted, so this row reaches the type check instead of
    // failing as a damaged file.
    QTest::newRow("qword") << header5 + medisoft + "\"Root Data Path\"=hex(b):01,0,0,0,0,0,0,0\r\n"
                           << ""
                           << ""
                           << "Invalid data type for 'Root Data Path'";
    QTest::newRow("multi-string") << header5 + medisoft +
                                         "\"Root Data Path\"=hex(7):2f,00,00,00\r\n"
                                  << ""
                                  << ""
                                  << "Invalid data type for 'Root Data Path'";
}

void TestRegistry::readValue()
{
    QFETCH(QByteArray, hive);
    QFETCH(QString, practice);
    QFETCH(QString, root);
    QFETCH(QString, error);
    // No-file rows skip writing, so the readers meet a missing hive and must return empty strings
    // without throwing.
    if (hive != noFile)
        writeHive(hive);

    // ReadCurrentPractice must not throw for any row here, not even when the root value has a bad
    // type.
    QCOMPARE(ReadCurrentPractice(), practice);
    // Either the value is returned and no error was expected, or RegistryError is raised and its
    // message must equal the expected text exactly.
    try {
        QCOMPARE(ReadRootDataPath(), root);
        QVERIFY2(error.isEmpty(), "no error raised");
    } catch (const RegistryError& e) {
        QCOMPARE(e.message(), error);
    }
    if (hive != noFile) {
        QFile file(hivePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), hive); // only ever read
    }
}

void TestRegistry::damagedFile_data()
{
    QTest::addColumn<QByteArray>("hive");
    // The 1-based line number that the error message must name.
    QTest::addColumn<int>("line");

    QTest::newRow("empty file") << QByteArray() << 1;
    QTest::newRow("no header") << medisoft + "\"Root Data Path\"=\"/r\"\r\n" << 1;
    QTest::newRow("UTF-16 without BOM")
        << utf16le(QString::fromUtf8(header5 + medisoft)).mid(2) << 1;
    QTest::newRow("unterminated name") << header5 + medisoft + "\"Root Data Path=\"/r\r\n" << 4;
    QTest::newRow("unterminated data") << header5 + medisoft + "\"Root Data Path\"=\"/r\r\n" << 4;
    // A single backslash before d is not accepted inside quoted data.
    QTest::newRow("unescaped backslash")
        << header5 + medisoft + "\"Root Data Path\"=\"C:\\data\"\r\n"
        << 4;
    QTest::newRow("text after the string") << header5 + medisoft + "\"Root Data Path\"=\"/r\" x\r\n"
                                           << 4;
    QTest::newRow("no '='") << header5 + medisoft + "\"Root Data Path\" \"/r\"\r\n" << 4;
    QTest::newRow("bad hex byte") << header5 + medisoft + "\"A\"=hex:00\r\n\"B\"=hex(2):4g,00\r\n"
                                  << 5;
    QTest::newRow("bad hex on a continuation line")
        << header5 + medisoft + "\"A\"=hex:00,\\\r\n 01,\\\r\n 100\r\n"
        << 6;
    QTest::newRow("hex runs past the end") << header5 + medisoft + "\"A\"=hex:00,\\" << 4;
    QTest::newRow("bad value type") << header5 + medisoft + "\"A\"=hex(x):00\r\n" << 4;
    // Nine hex digits do not fit a 32-bit dword.
    QTest::newRow("dword too long") << header5 + medisoft + "\"A\"=dword:123456789\r\n" << 4;
    QTest::newRow("unknown data") << header5 + medisoft + "\"A\"=str:abc\r\n" << 4;
    QTest::newRow("garbage line") << header5 + medisoft + "Root Data Path=/r\r\n" << 4;
    QTest::newRow("value before any key") << header5 + "\"Root Data Path\"=\"/r\"\r\n" << 3;
    QTest::newRow("key without ']'") << header5 + "[HKEY_CURRENT_USER\\Software\r\n" << 3;
    QTest::newRow("invalid UTF-8") << header5 + medisoft + "; \xff\xfe\r\n" << 4;
    QTest::newRow("UTF-16 cut in a character")
        << utf16le(QString::fromUtf8(header5 + medisoft)) + 'x' << 4;
}

void TestRegistry::damagedFile()
{
    QFETCH(QByteArray, hive);
    QFETCH(int, line);
    writeHive(hive);
    // Each reader must throw for every row, even where the damage sits in a value other than the
    // one it reads, as in the rows for value A.
    for (const auto read : {&ReadCurrentPractice, &ReadRootDataPath}) {
        try {
            read();
            QFAIL("no error raised");
        } catch (const RegistryError& e) {
            // The message must name the hive path and the line in the form 'line N:'.
            QVERIFY2(e.message().contains(hivePath()), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("line %1:").arg(line)),
                     qPrintable(e.message()));
        }
    }
}

void TestRegistry::notAnExportFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // Each row puts something other than a regular file at the hive path. Reading a symlink to
    // /dev/zero would never end, and opening a FIFO that has no writer blocks.
    QTest::newRow("link to an endless device") << "device"
                                               << "is not a regular file";
    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file";
    QTest::newRow("larger than an export can be") << "large"
                                                  << "is larger than a registry export can be";
}

void TestRegistry::notAnExportFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // mkfifo takes the path in the file system's 8-bit encoding.
    const QByteArray path = QFile::encodeName(hivePath());
    if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", hivePath()));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(hivePath()));
    } else {
        // 2 << 20 is 2,097,152 bytes of comment, so the file is over 2 MiB and must be refused for
        // its size rather than read.
        writeHive(header5 + medisoft + "; " + QByteArray(2 << 20, 'x') + "\r\n");
    }
    // Stays empty if no exception comes, which makes both checks below fail.
    QString message;
    try {
        ReadRootDataPath();
    } catch (const RegistryError& e) {
        message = e.message();
    }
    // Only one of these two calls applies to each row, and the other fails harmlessly. They run
    // before the checks, so a failed check, which returns at once, still leaves no folder or FIFO
    // behind; init's QFile::remove cannot delete a folder.
    QDir().rmdir(hivePath());
    QFile::remove(hivePath());
    QVERIFY2(message.contains(hivePath()), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void TestRegistry::valueData_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");

    // String data is stored as UTF-16LE with its closing NUL: "ab" becomes a,0,b,0,0,0, six bytes.
    QTest::newRow("string") << QByteArray("\"V\"=\"ab\"") << quint32(RegFileParser::String)
                            << QByteArray("a\0b\0\0\0", 6);
    // The dword's digits are read as hex in either case and stored low byte first: 0A0b0c0D gives
    // 0d,0c,0b,0a.
    QTest::newRow("dword") << QByteArray("\"V\"=dword:0A0b0c0D") << quint32(RegFileParser::Dword)
                           << QByteArray("\x0d\x0c\x0b\x0a");
    QTest::newRow("qword") << QByteArray("\"V\"=hex(b):01,02,03,04,05,06,07,08")
                           << quint32(RegFileParser::Qword) << QByteArray("\1\2\3\4\5\6\7\x08");
    QTest::newRow("binary over lines")
        << QByteArray("\"V\"=hex:de,ad,\\\r\n  be,ef") << quint32(RegFileParser::Binary)
        << QByteArray("\xde\xad\xbe\xef");
    // hex: with no bytes gives an empty binary value, not an error.
    QTest::newRow("empty binary") << QByteArray("\"V\"=hex:") << quint32(RegFileParser::Binary)
                                  << QByteArray();
    // The number in hex(...) is read as hex, so 100 is type 0x100; the one-digit byte 1 gives the
    // byte 1.
    QTest::newRow("any type") << QByteArray("\"V\"=hex(100):1") << quint32(0x100)
                              << QByteArray("\1");
}

void TestRegistry::valueData()
{
    QFETCH(QByteArray, line);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    // Parses the bytes directly, without touching the hive file; the key path is then looked up in
    // its folded form.
    const auto hive = RegFileParser::parse(header5 + "[HKEY_CURRENT_USER\\K]\r\n" + line + "\r\n",
                                           QStringLiteral("test.reg"));
    // The line names the value V, but it is found under v.
    const RegValue value = hive.value(RegFileParser::fold("HKEY_CURRENT_USER\\K")).value("v");
    QCOMPARE(value.type, type);
    QCOMPARE(value.data, data);
}

void TestRegistry::hivePathFollowsXdgConfigHome()
{
    // HOME is saved and then set, so the unset case has a known expected path.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qunsetenv("XDG_CONFIG_HOME");
    const QString unset = Registry::currentUserHivePath();
    // A relative XDG_CONFIG_HOME is ignored and treated as unset, as the comparison below
    // requires.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    const QString relative = Registry::currentUserHivePath();
    qputenv("XDG_CONFIG_HOME", "/etc/xdg-user");
    const QString set = Registry::currentUserHivePath();
    // Both variables are restored before any comparison, because a failing QCOMPARE returns at
    // once. XDG_CONFIG_HOME goes back to the temporary folder the other tests use.
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));

    QCOMPARE(unset, QStringLiteral("/home/someone/.config/kestrowan/registry.reg"));
    QCOMPARE(relative, unset);
    QCOMPARE(set, QStringLiteral("/etc/xdg-user/kestrowan/registry.reg"));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
