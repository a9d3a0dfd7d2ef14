#include "PracticeTables.h"

#include "AdtFieldValue.h"
#include "AdtFormat.h"
#include "AdtTableFile.h"
#include "AppError.h"
#include "SqliteUtil.h"

#include <QByteArrayView>
#include <QDir>
#include <sqlite3.h>

using namespace SqliteUtil;

namespace {

constexpr int kRowsPerPump = 4096;

// The declared type and collation of a column of table, found where the SELECT finds the
// table: in schema, or as an unqualified name finds it. A view's columns have neither.
ColumnRules rulesOn(sqlite3* db, const QString& schema, const QString& table, const QString& column)
{
    const QByteArray db8 = schema.toUtf8(), table8 = table.toUtf8(), column8 = column.toUtf8();
    const char* type = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db, schema.isEmpty() ? nullptr : db8.constData(),
                                      table8.constData(), column8.constData(), &type, &collation,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        return ColumnRules();
    return ColumnRules::of(QString::fromUtf8(type), QString::fromUtf8(collation));
}

[[noreturn]] void missingField(const FieldRead& field, const QString& table, const QString& file)
{
    throw DatabaseError(QStringLiteral("%1: The table %2 has no field %3 (%4)")
                            .arg(field.reader, table, field.name, QDir::toNativeSeparators(file)));
}

[[noreturn]] void notADate(const FieldRead& field, const QString& value)
{
    throw ConversionError(QStringLiteral("%1: The value '%2' of field %3 is not a date")
                              .arg(field.reader, value, field.name));
}

} // namespace

void TableRows::readSqlite(sqlite3* db, const QString& schema, const QString& table,
                           bool rowidOrder, const QString& file,
                           const std::vector<FieldRead>& fields, const DayRange* range,
                           TextPool& pool, std::vector<ColumnRules>& rules, const RowFn& row,
                           const std::function<void()>& pump)
{
    const QString where = fields.empty() ? QString() : fields.front().reader;
    // Each field as the table spells it. A schema left unbound (NULL) finds the table as an
    // unqualified name does.
    Statement info(
        prepare(db,
                QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE name = ?3 "
                               "COLLATE NOCASE"),
                where + QStringLiteral(": ")));
    bind(info.get(), 1, table);
    if (!schema.isEmpty())
        bind(info.get(), 2, schema);
    QStringList select;
    QString dateField;
    rules.clear();
    for (const FieldRead& field : fields) {
        sqlite3_reset(info.get());
        bind(info.get(), 3, field.name);
        if (sqlite3_step(info.get()) != SQLITE_ROW)
            missingField(field, table, file);
        const QString name = column(info.get(), 0).toString();
        select << quoted(name);
        rules.push_back(rulesOn(db, schema, table, name));
        if (field.date)
            dateField = quoted(name);
    }
    info.reset();
    const QString from =
        schema.isEmpty() ? quoted(table) : quoted(schema) + QLatin1Char('.') + quoted(table);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), from);
    // The range is read in file order, without the date's index: a walk of the index would
    // look each of its rows up in the table. A date may carry a time of day after it, so the
    // range ends before the day after its last.
    if (range && !dateField.isEmpty())
        sql += QStringLiteral(" NOT INDEXED WHERE %1 >= ?1 AND %1 < ?2").arg(dateField);
    if (rowidOrder)
        sql += QStringLiteral(" ORDER BY _rowid_");
    Statement stmt(prepare(db, sql, where + QStringLiteral(": ")));
    if (range && !dateField.isEmpty()) {
        bind(stmt.get(), 1, QDate::fromJulianDay(range->first));
        bind(stmt.get(), 2, QDate::fromJulianDay(range->last + 1));
    }
    std::vector<Cell> cells(fields.size());
    qint64 rows = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw DatabaseError(QStringLiteral("%1: %2 (%3)")
                                    .arg(where, lastError(db), QDir::toNativeSeparators(file)));
        for (size_t i = 0; i < fields.size(); ++i) {
            const int c = int(i);
            Cell& cell = cells[i];
            // A column of text affinity holds texts (or blobs) and NULLs only: its text is asked
            // for at once, its type only when there is none.
            const unsigned char* text = rules[i].affinity == ColumnRules::Affinity::Text
                                            ? sqlite3_column_text(stmt.get(), c)
                                            : nullptr;
            switch (text ? SQLITE_TEXT : sqlite3_column_type(stmt.get(), c)) {
            case SQLITE_NULL:
                cell = Cell();
                break;
            case SQLITE_INTEGER:
                cell = Cell::ofInteger(sqlite3_column_int64(stmt.get(), c));
                break;
            case SQLITE_FLOAT:
                cell = Cell::ofReal(sqlite3_column_double(stmt.get(), c));
                break;
            default: {
                if (!text)
                    text = sqlite3_column_text(stmt.get(), c);
                const int n = sqlite3_column_bytes(stmt.get(), c);
                if (fields[i].decoded &&
                    !QByteArrayView(reinterpret_cast<const char*>(text), n).isValidUtf8())
                    throw DatabaseError(
                        QStringLiteral("%1: The text of field %2 of table %3 is not valid UTF-8")
                            .arg(fields[i].reader, fields[i].name, table));
                cell = Cell::ofText(
                    pool.intern(std::string_view(reinterpret_cast<const char*>(text), size_t(n))));
            }
            }
            if (fields[i].date && cell.kind != Cell::Null) {
                const int32_t day =
                    cell.kind == Cell::Text ? CellText::isoDay(pool.text(cell.text)) : 0;
                if (day <= 0)
                    notADate(fields[i], CellText::display(pool, cell).trimmed());
                cell = Cell::ofDay(day);
            }
        }
        row(cells.data());
        if (++rows % kRowsPerPump == 0 && pump)
            pump();
    }
}

namespace {

// A genuine field's value as the engine hands it to SQL: texts without trailing blanks (a NULL
// character field as an empty text), dates as days, integers.
Cell genuineCell(AdtTableFile& file, int f, const char* record, TextPool& pool)
{
    std::string scratch;
    const AdtScalar v = AdtFieldValue::read(file, f, record, scratch);
    switch (v.kind) {
    case AdtScalar::Integer:
        return Cell::ofInteger(v.integer);
    case AdtScalar::Real:
        return Cell::ofReal(v.real);
    case AdtScalar::Day:
        return Cell::ofDay(v.day);
    case AdtScalar::Text:
    case AdtScalar::Blob:
        return Cell::ofText(pool.intern(v.bytes));
    case AdtScalar::Null:
        break;
    }
    return Cell();
}

} // namespace

void TableRows::readGenuine(AdtTableFile& file, const QString& table,
                            const std::vector<FieldRead>& fields, const DayRange* range,
                            TextPool& pool, std::vector<ColumnRules>& rules, const RowFn& row,
                            const std::function<void()>& pump)
{
    const QString reader = fields.empty() ? QString() : fields.front().reader;
    // Every message names the dataset that reads the field at fault, else the table's first.
    std::vector<int> index;
    int dateIndex = -1;
    rules.clear();
    for (const FieldRead& field : fields) {
        const int f = file.fieldIndex(field.name);
        if (f < 0)
            missingField(field, table, file.path());
        const AdtField& adt = file.fields()[size_t(f)];
        try {
            file.requireReadable(f);
            // A memo file that is missing stops the run now, not at the first row that needs
            // it.
            if (Adt::isMemoType(adt.type))
                file.requireMemoFile();
        } catch (const AppError& e) {
            throw DatabaseError(field.reader + QStringLiteral(": ") + e.message());
        }
        // As the field's column is declared: "CHAR(8) COLLATE RTRIM".
        const QString declared = Adt::declaredType(adt.type, adt.length);
        const QString collate = QStringLiteral(" COLLATE ");
        rules.push_back(
            ColumnRules::of(declared.section(collate, 0, 0), declared.section(collate, 1)));
        if (field.date)
            dateIndex = int(index.size());
        index.push_back(f);
    }
    std::vector<Cell> cells(fields.size());
    const int dateField = dateIndex >= 0 ? index[size_t(dateIndex)] : -1;
    const bool plainDate = dateField >= 0 && file.fields()[size_t(dateField)].type == Adt::Date;
    const auto visit = [&](uint32_t, const char* record) {
        // A row outside the range is passed over on its day number alone: a day that is no date
        // of the years 1 to 9999 is never written out.
        if (range && plainDate) {
            const int32_t day = int32_t(Adt::u32(reinterpret_cast<const unsigned char*>(
                record + file.fields()[size_t(dateField)].offset)));
            if (day == 0 || day < range->first || day > range->last)
                return;
        }
        for (size_t i = 0; i < index.size(); ++i) {
            Cell cell;
            try {
                cell = genuineCell(file, index[i], record, pool);
            } catch (const AppError& e) {
                throw DatabaseError(fields[i].reader + QStringLiteral(": ") + e.message());
            }
            if (fields[i].date && cell.kind == Cell::Text) {
                const int32_t day = CellText::isoDay(pool.text(cell.text));
                if (day <= 0 && cell.text != 0)
                    notADate(fields[i], CellText::display(pool, cell));
                cell = day <= 0 ? Cell() : Cell::ofDay(day);
            }
            cells[i] = cell;
        }
        if (range && dateIndex >= 0) {
            const Cell& date = cells[size_t(dateIndex)];
            if (date.kind != Cell::Day || date.day < range->first || date.day > range->last)
                return;
        }
        row(cells.data());
    };
    file.forEachRecord(visit, pump, reader + QStringLiteral(": "));
}
