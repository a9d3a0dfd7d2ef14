#pragma once

#include "RowStore.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// Steps a prepared, bound statement on a thread of its own and hands its rows over in chunks,
// in order: the engine's walk runs beside the work done on the rows already read. The handle is
// used by that thread alone from construction on; both go when this goes.
class ReadAhead
{
public:
    enum class Result { Rows, End, Error };

    ReadAhead(sqlite3* db, sqlite3_stmt* stmt, int columns);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Rows: into holds the next rows (its old rows are given back for reuse). End and Error
    // leave into as it was; Error comes after the rows read before it.
    Result next(RowStore& into);
    int errorCode() const { return m_errorCode; }
    QString errorMessage() const { return QString::fromStdString(m_errorMessage); }

private:
    void run();

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    int m_columns;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowStore> m_ready;
    std::deque<RowStore> m_free;
    bool m_finished = false; // the thread has handed over its last chunk
    int m_errorCode = 0;
    std::string m_errorMessage;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
