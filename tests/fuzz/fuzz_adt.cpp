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

// The field the SQL function below reads.
struct Current
{
    AdtTableFile* file = nullptr;
    const char* record = nullptr;
    int field = 0;
};

void fieldValue(sqlite3_context* ctx, int, sqlite3_value**)
{
    const Current& c = *static_cast<const Current*>(sqlite3_user_data(ctx));
    try {
        c.file->requireReadable(c.field);
        AdtSqlValue::resultValue(ctx, *c.file, c.field, c.record);
    } catch (const AppError&) {
        sqlite3_result_error(ctx, "refused", -1);
    }
}

// The handle and the statement that give the current field's value as SQL sees it.
class ValueReader
{
public:
    explicit ValueReader(Current& current)
    {
        sqlite3_open(":memory:", &m_db);
        sqlite3_create_function(m_db, "field_value", 0, SQLITE_UTF8, &current, &fieldValue, nullptr,
                                nullptr);
        sqlite3_prepare_v2(m_db, "SELECT field_value()", -1, &m_select, nullptr);
    }
    ~ValueReader()
    {
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    // The value, or nullptr when the field is refused; valid until the next call.
    sqlite3_value* read()
    {
        sqlite3_reset(m_select);
        if (sqlite3_step(m_select) != SQLITE_ROW)
            return nullptr;
        return sqlite3_column_value(m_select, 0);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

void checkDate(const Current& c, sqlite3_value* value)
{
    if (c.file->fields()[size_t(c.field)].type != Adt::Date ||
        sqlite3_value_type(value) == SQLITE_NULL)
        return;
    const unsigned char* text = sqlite3_value_text(value);
    if (sqlite3_value_bytes(value) != 10 || text[4] != '-' || text[7] != '-')
        __builtin_trap();
}

void readTable(const QByteArray& bytes)
{
    AdtTableFile table(std::make_unique<MemoryByteSource>(bytes), QStringLiteral("/none/T.ADT"));
    Current current;
    current.file = &table;
    ValueReader reader(current);
    QByteArray block;
    table.readRecords(0, table.recordCount(), block);
    for (uint32_t r = 0; r < table.recordCount(); ++r) {
        const char* record = block.constData() + size_t(r) * table.recordLength();
        current.record = record;
        for (int f = 0; f < int(table.fields().size()); ++f) {
            try {
                table.value(record, f);
            } catch (const AppError&) {
            }
            current.field = f;
            if (sqlite3_value* value = reader.read())
                checkDate(current, value);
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
