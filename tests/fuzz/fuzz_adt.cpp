// libFuzzer target: any bytes as a table file and as a data dictionary. Neither may crash, hang
// or allocate beyond what the input's own size allows; refusing the input is fine. Of a table
// that opens, every field of every record is also made into the value SQL sees: a date is
// "YYYY-MM-DD" or refused. The readers read files, so each input is written to one file of a
// temporary folder first.

#include "AdtCatalog.h"
#include "AdtDictionary.h"
#include "AdtFormat.h"
#include "AdtTableFile.h"
#include "AppError.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The current field's value as SQL sees it: bound to a statement that gives it back.
class ValueReader
{
public:
    ValueReader()
    {
        sqlite3_open(":memory:", &m_db);
        sqlite3_prepare_v2(m_db, "SELECT ?1", -1, &m_select, nullptr);
    }
    ~ValueReader()
    {
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    // The value, or nullptr when the field is refused; valid until the next call.
    sqlite3_value* read(AdtTableFile& file, int field, const char* record)
    {
        sqlite3_reset(m_select);
        try {
            file.requireReadable(field);
            AdtCatalog::bindValue(m_select, 1, file, field, record);
        } catch (const AppError&) {
            return nullptr;
        }
        if (sqlite3_step(m_select) != SQLITE_ROW)
            return nullptr;
        return sqlite3_column_value(m_select, 0);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

void checkDate(const AdtTableFile& file, int field, sqlite3_value* value)
{
    if (file.fields()[size_t(field)].type != Adt::Date || sqlite3_value_type(value) == SQLITE_NULL)
        return;
    const unsigned char* text = sqlite3_value_text(value);
    if (sqlite3_value_bytes(value) != 10 || text[4] != '-' || text[7] != '-')
        __builtin_trap();
}

// The file each input is written to, alone in its folder: kept open and written anew.
QString inputFile(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("T.ADT"));
    static const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
    // Cut to size after writing: a file emptied first is flushed to the disk when next closed.
    if (fd < 0 || ::pwrite(fd, data, size, 0) != ssize_t(size) || ::ftruncate(fd, off_t(size)) != 0)
        qFatal("Cannot write the input to %s", qPrintable(path));
    return path;
}

void readTable(const QString& path)
{
    AdtTableFile table(path);
    ValueReader reader;
    QByteArray block;
    table.readRecords(0, table.recordCount(), block);
    for (uint32_t r = 0; r < table.recordCount(); ++r) {
        const char* record = block.constData() + size_t(r) * table.recordLength();
        for (int f = 0; f < int(table.fields().size()); ++f) {
            if (sqlite3_value* value = reader.read(table, f, record))
                checkDate(table, f, value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = inputFile(data, size);
    try {
        readTable(path);
    } catch (const AppError&) {
    }
    try {
        AdtDictionary dictionary(path);
        dictionary.tableFile(QStringLiteral("MWTRN"));
    } catch (const AppError&) {
    }
    return 0;
}
