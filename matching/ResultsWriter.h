#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <string>
#include <vector>

class Table;
struct sqlite3;
struct sqlite3_stmt;

// Writes a run's rows into the open results table through one prepared INSERT on its
// connection's handle, the values bound by their place in the field list. The rows are
// committed in groups, each once it is a second old at the next row, and at flush; the table's
// viewers hear of each row as of a post. A group that cannot be committed fails the add or
// flush that tried, its rows never lost unreported: a lock keeps them for the next try, any other
// failure has rolled them back. Errors read as the table's own.
class ResultsWriter
{
public:
    // clock: the milliseconds that age a group (a steady clock when empty).
    ResultsWriter(Table& results, const QStringList& fields, std::function<qint64()> clock);
    ~ResultsWriter();
    ResultsWriter(const ResultsWriter&) = delete;
    ResultsWriter& operator=(const ResultsWriter&) = delete;

    // One row, a value per field: texts are stored without their trailing blanks (they must
    // fit their fields already), integers as integers.
    void add(const QVariant* values);
    // Commits the rows not committed yet.
    void flush();

private:
    qint64 now() const;
    void begin();
    // Notes a group ended elsewhere on the connection; throws when its rows were lost.
    void checkGroup();
    [[noreturn]] void fail(int rc) const;

    Table& m_results;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    int m_count = 0;
    std::vector<std::string> m_texts; // the texts bound to the insert
    QString m_location;
    std::function<qint64()> m_clock;
    bool m_open = false;
    quint64 m_epoch = 0;
    qint64 m_started = 0;
};
