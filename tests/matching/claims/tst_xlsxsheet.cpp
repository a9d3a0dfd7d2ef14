/*
 * Builds small .xlsx workbooks as zip files in a temporary folder and checks how
 * XlsxSheetReader::readSheet finds a sheet and turns its cells into text. The sheet is found by
 * name through workbook.xml and its relationships file. The wanted name "Codes" must match the
 * stored name " codes ", and the relationship target of that sheet is an absolute package path.
 * readsCellsAsText checks the rows and texts that come out. faults runs the rows of faults_data,
 * and each one must throw an AppError whose message starts with the workbook's path.
 */
#include "AppError.h"
#include "XlsxSheetReader.h"

#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

namespace {

// Writes a workbook of the given parts (name -> XML) as a zip file.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    // zip_open reports its failure through error, but the function only returns false and drops
    // that code.
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        // A source that zip_file_add rejected still belongs to the caller, so it is freed, and
        // zip_discard then drops the archive without writing it.
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    // Nothing reaches the disk before zip_close, so a write failure only shows up here.
    return zip_close(z) == 0;
}

// Cover comes first and " codes " second. Finding the second sheet from "Codes" needs the spaces
// ignored and the case folded.
const QByteArray kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Cover" sheetId="1" r:id="rId1"/><sheet name=" codes " sheetId="2" r:id="rId2"/></sheets></workbook>)";
// rId1 resolves relative to xl/ and rId2 from the package root. Both must land on the part names
// that the tests write.
const QByteArray kRelations =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="worksheet" Target="/xl/worksheets/data.xml"/></Relationships>)";
// A plain string, and one in two runs with a phonetic reading that is not part of its text.
const QByteArray kStrings =
    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>DX_CODE</t></si><si><r><t>18 </t></r><r><t xml:space="preserve">- 75</t></r><rPh><t>x</t></rPh></si></sst>)";
// This sheet is never wanted. Its inline-string cell should not leak into the rows that readSheet
// returns.
const QByteArray kCover =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Cover</t></is></c></row></sheetData></worksheet>)";
// Row 3 skips column B, and its last cell has a formula with its value.
const QByteArray kData =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="A2"><v>24.01</v></c><c r="B2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c></row><row r="3"><c r="A3" t="inlineStr"><is><t>226</t></is></c><c r="C3" t="str"><f>A3</f><v>226</v></c></row></sheetData></worksheet>)";

} // namespace

class TestXlsxSheet : public QObject
{
    Q_OBJECT

private slots:
    void readsCellsAsText();
    void faults_data();
    void faults();
};

void TestXlsxSheet::readsCellsAsText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    QVERIFY(writeZip(path, {{"xl/workbook.xml", kWorkbook},
                            {"xl/_rels/workbook.xml.rels", kRelations},
                            {"xl/sharedStrings.xml", kStrings},
                            {"xl/worksheets/sheet1.xml", kCover},
                            {"xl/worksheets/data.xml", kData}}));
    const QList<XlsxSheetReader::Row> rows =
        XlsxSheetReader::readSheet(path, QStringLiteral("Codes"));
    // data.xml has no row 1, so two rows come back, and each number is the row's r attribute.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).number, 2);
    // A2's number is kept as written. B2 is shared string 0. C2 joins the runs "18 " and "- 75"
    // into "18 - 75", and the phonetic "x" is dropped.
    QCOMPARE(rows.at(0).cells, QStringList({"24.01", "DX_CODE", "18 - 75"}));
    QCOMPARE(rows.at(1).number, 3);
    // The missing B3 becomes an empty string. C3 gives its stored value 226, not its formula A3.
    QCOMPARE(rows.at(1).cells, QStringList({"226", "", "226"}));
}

void TestXlsxSheet::faults_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("message");
    // The workbook names only Cover and " codes ", so "Instructions" cannot match.
    QTest::newRow("no such sheet") << kData << "Instructions"
                                   << "the workbook has no sheet \"Instructions\"";
    // Index 9 points past the table's two strings. The message names row 4, taken from the row's r
    // attribute.
    QTest::newRow("string out of range")
        << QByteArray(
               R"(<worksheet><sheetData><row r="4"><c r="A4" t="s"><v>9</v></c></row></sheetData></worksheet>)")
        << "Codes"
        << "row 4 refers to a string that is not in the workbook";
    // <v> is closed by </c>, and sheetData and worksheet are never closed. The message must name
    // the part that failed.
    QTest::newRow("broken XML")
        << QByteArray(R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</c></row>)") << "Codes"
        << "xl/worksheets/data.xml is not well-formed XML";
}

void TestXlsxSheet::faults()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, sheetName);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    // sheet1.xml is left out because the "Codes" lookup goes straight to data.xml.
    QVERIFY(writeZip(path, {{"xl/workbook.xml", kWorkbook},
                            {"xl/_rels/workbook.xml.rels", kRelations},
                            {"xl/sharedStrings.xml", kStrings},
                            {"xl/worksheets/data.xml", sheet}}));
    try {
        XlsxSheetReader::readSheet(path, sheetName);
        // Reached only if readSheet returned without throwing.
        QFAIL("the sheet was read");
    } catch (const AppError& e) {
        // qPrintable shows the whole message when either check fails.
        QVERIFY2(e.message().startsWith(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsxSheet)
#include "tst_xlsxsheet.moc"
