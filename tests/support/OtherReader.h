#pragma once

#include <QString>
#include <sqlite3.h>

// Another program reading a results file: its read lock keeps a commit from ending until it
// stops.
class OtherReader
{
public:
    explicit OtherReader(const QString& file)
    {
        if (sqlite3_open(file.toUtf8().constData(), &m_db) == SQLITE_OK)
            m_reading = sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM PQRSTemp", nullptr, nullptr,
                                     nullptr) == SQLITE_OK;
    }
    ~OtherReader() { sqlite3_close(m_db); }
    OtherReader(const OtherReader&) = delete;
    OtherReader& operator=(const OtherReader&) = delete;
    bool isReading() const { return m_reading; }
    void stop() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
    bool m_reading = false;
};
