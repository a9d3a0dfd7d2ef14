// libFuzzer target: any bytes as a table file and as a data dictionary. Neither may crash, hang
// or allocate beyond what the input's own size allows; refusing the input is fine. Of a table
// that opens, every field of every record is also made into the value SQL sees: a date is
// "YYYY-MM-DD" or refused.

#include "AdtDictionary.h"
#include "AdtFormat.h"
#include "AdtSqlValue.h"
#include "AdtTableFile.h"
#include "AppError.h"

#include <cstddef>
#include <cstdint>
#include <sqlite3.h>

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
            AdtSqlValue::bindValue(m_select, 1, file, field, record);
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

void readTable(const QByteArray& bytes)
{
    AdtTableFile table(std::make_unique<MemoryByteSource>(bytes), QStringLiteral("/none/T.ADT"));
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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        readTable(bytes);
    } catch (const AppError&) {
    }
    try {
        AdtDictionary dictionary(std::make_unique<MemoryByteSource>(bytes),
                                 QStringLiteral("/none/mwddf.add"));
        dictionary.tableFile(QStringLiteral("MWTRN"));
    } catch (const AppError&) {
    }
    return 0;
}
