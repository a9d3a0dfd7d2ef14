/*
 * Tests version reading from program files: the running test program, files with no version data,
 * generated ELF files, and damaged copies of the test program itself. init routes every message
 * box text into m_messages and cleanup restores the previous handler, so each test can check which
 * messages the readers showed. Data functions build files with write or ElfWriter, or patch the
 * program's own bytes at ELF64 header offsets; the test functions read them back and check the
 * result against an Outcome. The last test damages headers at random and calls ElfSections::find
 * directly.
 */
#include "AppError.h"
#include "ElfSections.h"
#include "ElfWriter.h"
#include "MessageBox.h"
#include "Parvelin.h"
#include "VersionBlock.h"
#include "VersionInfoReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// The running program's version data must match these two values.
const QString fileVersion = QStringLiteral(EXPECTED_FILE_VERSION);
const QString productVersion = QStringLiteral(EXPECTED_PRODUCT_VERSION);
// The single message every Error row expects, whatever the damage is.
const QString errorMessage = QStringLiteral("Error, attempting to get file version.");

// Builds a version block whose string table is named by table. Passing a name other than the
// default gives the Untouched outcome in elfFiles.
QByteArray versionBlock(const QString& table = QStringLiteral("040904E4"))
{
    const QString prefix = QStringLiteral("StringFileInfo\\") + table + QLatin1Char('\\');
    return VersionBlock::build({{"FixedFileVersion", "7.6.5.4"},
                                {prefix + "CompanyName", ""},
                                {prefix + "FileVersion", "7.6.5.4"},
                                {prefix + "ProductVersion", "7.6.0.0"}});
}

// Offsets into a 64-bit little-endian ELF file, the kind the test program itself is.
quint64 u64(const QByteArray& b, qsizetype at)
{
    // qFromLittleEndian reads at any alignment; the caller must keep at plus the field width
    // inside b.
    return qFromLittleEndian<quint64>(b.constData() + at);
}
quint16 u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
void setU64(QByteArray& b, qsizetype at, quint64 v)
{
    qToLittleEndian<quint64>(v, b.data() + at);
}
void setU16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}
} // namespace

// Versions: both strings read. Untouched: outputs left as they were, no message. Empty: outputs
// cleared, no message. Error: exactly the one error message.
enum class Outcome { Versions, Untouched, Empty, Error };
Q_DECLARE_METATYPE(Outcome)

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runningProgramCarriesItsVersion();
    void filesWithoutVersionInformation_data();
    void filesWithoutVersionInformation();
    void missingFileIsReportedAndLeavesOutputs();
    void elfFiles_data();
    void elfFiles();
    void damagedProgramFiles_data();
    void damagedProgramFiles();
    void randomDamageNeverReadsOutside();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QByteArray ownBytes();

    QTemporaryDir m_dir;
    QStringList m_messages;
    MessageBox::ShowHandler m_previous;
};

void TestVersionInfo::init()
{
    m_messages.clear();
    // The previous handler is kept so that cleanup can put it back after every test function.
    m_previous = MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
}

void TestVersionInfo::cleanup()
{
    MessageBox::setShowHandler(m_previous);
}

// Writes into the temporary folder and ends the whole run with qFatal on failure; data functions
// also call it while they build rows.
QString TestVersionInfo::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestVersionInfo::ownBytes()
{
    QFile self(QCoreApplication::applicationFilePath());
    if (!self.open(QIODevice::ReadOnly))
        qFatal("cannot read the test program");
    return self.readAll();
}

void TestVersionInfo::runningProgramCarriesItsVersion()
{
    // Both the no-argument form and an empty path mean the running program.
    QCOMPARE(GetFileVersionString(), fileVersion);
    QCOMPARE(GetFileVersionString(QString()), fileVersion);

    QString file = QStringLiteral("old");
    QString product = QStringLiteral("old");
    // The outputs start as old, so the test can see that both were overwritten.
    ReadVersionStrings(QCoreApplication::applicationFilePath(), file, product);
    QCOMPARE(file, fileVersion);
    QCOMPARE(product, productVersion);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
}

void TestVersionInfo::filesWithoutVersionInformation_data()
{
    QTest::addColumn<QString>("path");
    // Files are written while the rows are built, so every path exists before the test function
    // runs.
    QTest::newRow("text file") << write("notes.txt", "FileVersion=9.9.9.9\n");
    QTest::newRow("empty file") << write("empty", QByteArray());
    QTest::newRow("ELF magic only") << write("short", QByteArray("\x7f"
                                                                 "EL",
                                                                 3));
    // Added only where /bin/true exists: a real program without the version section.
    if (QFile::exists("/bin/true"))
        QTest::newRow("system program") << QStringLiteral("/bin/true");
    // Holds a valid version block, but under another section name, so the block must not be found.
    ElfLayout other;
    other.sectionName = ".comment";
    other.contents = versionBlock();
    QTest::newRow("ELF without the section") << write("other.elf", ElfWriter(other).build());
}

void TestVersionInfo::filesWithoutVersionInformation()
{
    QFETCH(QString, path);
    QCOMPARE(GetFileVersionString(path), QString());
    QString file = QStringLiteral("old");
    QString product = QStringLiteral("old");
    ReadVersionStrings(path, file, product);
    // Files without version data clear both outputs and show no message.
    QVERIFY(file.isEmpty() && product.isEmpty());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
}

void TestVersionInfo::missingFileIsReportedAndLeavesOutputs()
{
    const QString missing = m_dir.filePath("gone.exe");
    QCOMPARE(GetFileVersionString(missing), QString());
    // A missing file gives an empty string and is reported with exactly this message.
    QCOMPARE(m_messages, QStringList{"Unable to find " + missing});

    QString file = QStringLiteral("kept");
    QString product = QStringLiteral("kept too");
    ReadVersionStrings(m_dir.path(), file, product); // a folder is not a file
    // Unlike a file without version data, a path that cannot be read as a file leaves both outputs
    // as they were.
    QCOMPARE(file, QStringLiteral("kept"));
    QCOMPARE(product, QStringLiteral("kept too"));
    QCOMPARE(m_messages.last(), "Unable to find " + m_dir.path());
}

void TestVersionInfo::elfFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");

    // All four combinations of class and byte order must yield the versions.
    for (const bool is64 : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            ElfLayout layout;
            layout.is64 = is64;
            layout.bigEndian = bigEndian;
            layout.contents = versionBlock();
            const QByteArray name = QByteArray(is64 ? "ELF64" : "ELF32") +
                                    (bigEndian ? " big-endian" : " little-endian");
            QTest::newRow(name) << ElfWriter(layout).build() << Outcome::Versions;
        }
    }

    ElfLayout layout;
    layout.contents = versionBlock();
    layout.sectionType = 8; // SHT_NOBITS: no contents in the file
    QTest::newRow("section without contents") << ElfWriter(layout).build() << Outcome::Error;

    layout = ElfLayout();
    layout.contents = versionBlock();
    // Breaks the first byte of the block's magic.
    layout.contents[0] = 'X';
    QTest::newRow("block with a bad magic") << ElfWriter(layout).build() << Outcome::Error;

    layout.contents = versionBlock();
    // Bytes 5 to 12 follow the five-character magic and space, the same prefix as the needle in
    // damagedProgramFiles; ffffffff claims more bytes than the section holds.
    layout.contents.replace(5, 8, "ffffffff");
    QTest::newRow("block longer than its section") << ElfWriter(layout).build() << Outcome::Error;

    layout.contents = versionBlock();
    // A minus sign where a hex digit must be.
    layout.contents.replace(5, 8, "0000000-");
    QTest::newRow("block length not hex") << ElfWriter(layout).build() << Outcome::Error;

    // Zero bytes after the block, still inside the section, are accepted.
    layout.contents = versionBlock() + QByteArray(16, '\0');
    QTest::newRow("padding after the block") << ElfWriter(layout).build() << Outcome::Versions;

    layout.contents = versionBlock(QStringLiteral("040704B0"));
    // The block parses but lacks the string table the readers use.
    QTest::newRow("no 040904E4 string table") << ElfWriter(layout).build() << Outcome::Untouched;

    layout.contents = QByteArray();
    // An empty version section clears the outputs without a message.
    QTest::newRow("empty section") << ElfWriter(layout).build() << Outcome::Empty;

    // The name table ends right after the section's name, without its NUL.
    layout.contents = versionBlock();
    QByteArray unterminated = ElfWriter(layout).build();
    // Names start after the 64-byte header and the contents, as ElfWriter lays them out.
    const qsizetype namesAt = 64 + layout.contents.size();
    // e_shoff sits at 0x28. Skipping the 64-byte null entry reaches entry 1, the name table, whose
    // sh_size is at +32. Setting it to 29 = 11 + 18 ends the table on the last character of the
    // name.
    setU64(unterminated, qsizetype(u64(unterminated, 0x28)) + 64 + 32, quint64(11 + 18));
    // Confirms the name sits where that size assumes, so a change in ElfWriter's layout fails here
    // instead of testing something else.
    QVERIFY(unterminated.mid(namesAt + 11, 18) == ".kestrowan_version");
    QTest::newRow("section name not terminated") << unterminated << Outcome::Error;
}

void TestVersionInfo::elfFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    const QString path = write(QStringLiteral("program"), bytes);

    QString file = QStringLiteral("old");
    QString product = QStringLiteral("old");
    // Every row starts from old outputs, so the outcomes can tell cleared outputs from untouched
    // ones.
    ReadVersionStrings(path, file, product);
    switch (outcome) {
    case Outcome::Versions:
        QCOMPARE(file, QStringLiteral("7.6.5.4"));
        QCOMPARE(product, QStringLiteral("7.6.0.0"));
        QVERIFY(m_messages.isEmpty());
        break;
    case Outcome::Untouched:
        QCOMPARE(file, QStringLiteral("old"));
        QCOMPARE(product, QStringLiteral("old"));
        // A missing string table gives no file version either.
        QCOMPARE(GetFileVersionOfFile(path), QString());
        QVERIFY(m_messages.isEmpty());
        break;
    case Outcome::Empty:
        QVERIFY(file.isEmpty() && product.isEmpty());
        QVERIFY(m_messages.isEmpty());
        break;
    case Outcome::Error:
        // Error rows check only the message, not the outputs.
        QCOMPARE(m_messages, QStringList{errorMessage});
        break;
    }
}

void TestVersionInfo::damagedProgramFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray self = ownBytes();
    // The patches below use ELF64 little-endian offsets, so the test program must be of that kind.
    QVERIFY(self.startsWith("\x7f"
                            "ELF\x02\x01")); // 64-bit little-endian
    // ELF64 header fields: e_shoff at 0x28, e_shentsize at 0x3a, e_shnum at 0x3c.
    const quint64 tableAt = u64(self, 0x28);
    const quint16 entrySize = u16(self, 0x3a);
    const quint16 count = u16(self, 0x3c);
    // The version section: the one whose contents start like a version block. The needle is put
    // together at run time so that it does not appear in this program's own constants.
    const QByteArray needle = QByteArray("KVI1 ") + QByteArray("0000");
    qsizetype blockAt = -1;
    for (quint16 i = 0; i < count; ++i) {
        // sh_offset is 24 bytes into an ELF64 section header. If several sections match, the last
        // one found wins.
        const qsizetype offset = qsizetype(u64(self, qsizetype(tableAt) + i * entrySize + 24));
        if (self.mid(offset, needle.size()) == needle)
            blockAt = offset;
    }
    // Must be above zero: offset 0 is the ELF header itself, and -1 means no section matched.
    QVERIFY(blockAt > 0);

    QTest::newRow("intact") << self << Outcome::Versions;
    // 40 bytes stop exactly where e_shoff begins, at 0x28.
    QTest::newRow("header cut") << self.left(40) << Outcome::Error;
    // Cut halfway through the first section header.
    QTest::newRow("section table cut")
        << self.left(qsizetype(tableAt) + entrySize / 2) << Outcome::Error;
    // The headers are whole, but the block's bytes are gone.
    QTest::newRow("cut before the block") << self.left(blockAt) << Outcome::Error;

    QByteArray bytes = self;
    // Byte 4 is EI_CLASS, where only 1 and 2 are defined.
    bytes[4] = 7;
    QTest::newRow("unknown class") << bytes << Outcome::Error;

    bytes = self;
    // Near the top of the 64-bit range, so adding the table's size to it would wrap.
    setU64(bytes, 0x28, ~quint64(0) - 8);
    QTest::newRow("section table offset huge") << bytes << Outcome::Error;

    bytes = self;
    setU64(bytes, 0x28, 0);
    // With e_shoff 0 there are no sections: no version, and no message either.
    QTest::newRow("no section table") << bytes << Outcome::Empty;

    bytes = self;
    setU16(bytes, 0x3a, 1);
    // An e_shentsize of 1 is smaller than any section header.
    QTest::newRow("section header size too small") << bytes << Outcome::Error;

    bytes = self;
    setU16(bytes, 0x3c, 0xfff0);
    // 0xfff0 entries of this size reach far past the end of the file.
    QTest::newRow("section count past the end") << bytes << Outcome::Error;

    bytes = self;
    // e_shstrndx at 0x3e is set to the count, one past the last valid index.
    setU16(bytes, 0x3e, count);
    QTest::newRow("name table index out of range") << bytes << Outcome::Error;

    // Every section header points its name or its contents far outside.
    QByteArray names = self;
    QByteArray offsets = self;
    QByteArray blockOffset = self;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(tableAt) + i * entrySize;
        // sh_name is the first 4-byte field; 0xfffffff0 points past any name table.
        qToLittleEndian<quint32>(0xfffffff0u, names.data() + at);
        // Only the version section's entry gets a new offset or size, each in its own copy of the
        // file.
        if (u64(self, at + 24) == quint64(blockAt)) {
            // The section now starts 4 bytes before the end of the file, so its contents run past
            // it.
            setU64(blockOffset, at + 24, quint64(self.size()) - 4);
            // sh_size at +32 set to all ones, so offset plus size cannot be held in 64 bits.
            setU64(offsets, at + 32, ~quint64(0));
        }
    }
    QTest::newRow("section names outside the name table") << names << Outcome::Error;
    QTest::newRow("version section runs past the end") << blockOffset << Outcome::Error;
    QTest::newRow("version section size huge") << offsets << Outcome::Error;

    bytes = self;
    // Lower-cases the block's first byte, so the magic no longer matches.
    bytes[blockAt] = 'k';
    QTest::newRow("block magic smashed") << bytes << Outcome::Error;
}

void TestVersionInfo::damagedProgramFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    const QString path = write(QStringLiteral("damaged"), bytes);

    // Only the file version is returned and checked here.
    const QString version = GetFileVersionOfFile(path);
    switch (outcome) {
    case Outcome::Versions:
        QCOMPARE(version, fileVersion);
        QVERIFY(m_messages.isEmpty());
        break;
    case Outcome::Untouched:
    // Both give an empty string; the outputs that tell the two apart in elfFiles play no part
    // here.
    case Outcome::Empty:
        QCOMPARE(version, QString());
        QVERIFY(m_messages.isEmpty());
        break;
    case Outcome::Error:
        QCOMPARE(version, QString());
        QCOMPARE(m_messages, QStringList{errorMessage});
        break;
    }
}

// Random damage to the headers and the section table of a real program: the finder either
// finds a section inside the image, finds none, or reports the damage.
void TestVersionInfo::randomDamageNeverReadsOutside()
{
    const QByteArray self = ownBytes();
    const qsizetype tableAt = qsizetype(u64(self, 0x28));
    const qsizetype tableSize = qsizetype(u16(self, 0x3a)) * u16(self, 0x3c);
    // A fixed seed means every run applies the same 300 damage patterns.
    QRandomGenerator random(20160101);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = self;
        // One to six bytes per round, each placed at random in the 64-byte ELF64 header or inside
        // the section header table.
        for (int flips = 1 + int(random.bounded(6)); flips > 0; --flips) {
            const bool inHeader = random.bounded(2) == 0;
            const qsizetype at = inHeader ? qsizetype(random.bounded(64))
                                          : tableAt + qsizetype(random.bounded(int(tableSize)));
            bytes[at] = char(random.bounded(256));
        }
        // One round in four also cuts the file to a random length below its size.
        if (random.bounded(4) == 0)
            bytes.truncate(qsizetype(random.bounded(int(bytes.size()))));
        // AppError is the accepted way to report damage; any other exception fails the test.
        try {
            // Calls the finder directly on the damaged bytes, looking for the name the version
            // reader uses.
            const auto range =
                ElfSections::find(reinterpret_cast<const uchar*>(bytes.constData()),
                                  quint64(bytes.size()), VersionInfoReader::elfSectionName);
            // No result means no section was found, which is accepted; a returned range must end
            // within the bytes.
            if (range)
                QVERIFY(range->offset + range->size <= quint64(bytes.size()));
        } catch (const AppError&) {
        }
    }
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
