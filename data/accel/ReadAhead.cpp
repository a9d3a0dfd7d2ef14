#include "ReadAhead.h"

#include <sqlite3.h>

namespace {
// The first chunk is small, so that the first row is soon there; later ones are larger, so that
// the threads meet rarely. At most this many chunks wait to be read.
constexpr int kFirstChunkRows = 64;
constexpr int kChunkRows = 1024;
constexpr size_t kWaitingChunks = 16;

int stopRequested(void* stop)
{
    return static_cast<std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}
} // namespace

ReadAhead::ReadAhead(sqlite3* db, sqlite3_stmt* stmt, int columns)
    : m_db(db), m_stmt(stmt), m_columns(columns)
{
    // A step that passes over many rows without returning one still stops soon when asked.
    sqlite3_progress_handler(m_db, 1000, stopRequested, &m_stop);
    m_thread = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    sqlite3_finalize(m_stmt);
    sqlite3_close_v2(m_db);
}

void ReadAhead::run()
{
    RowStore chunk;
    chunk.setColumns(m_columns);
    int chunkRows = kFirstChunkRows;
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            chunk.append(m_stmt);
        const bool last = rc != SQLITE_ROW;
        if (!last && chunk.rows() < chunkRows)
            continue;
        // The fields are decoded here too, beside the thread that reads them.
        chunk.decodeAll();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kWaitingChunks; });
        if (m_stop)
            return;
        if (chunk.rows() > 0)
            m_ready.push_back(std::move(chunk));
        if (last) {
            if (rc != SQLITE_DONE) {
                m_errorCode = rc;
                m_errorMessage = sqlite3_errmsg(m_db);
            }
            m_finished = true;
            lock.unlock();
            m_changed.notify_all();
            return;
        }
        RowStore room;
        if (!m_free.empty()) {
            room = std::move(m_free.front());
            m_free.pop_front();
        }
        lock.unlock();
        m_changed.notify_all();
        // Rows read already are let go of here as well, not on the reading thread.
        room.clear();
        room.setColumns(m_columns);
        chunk = std::move(room);
        chunkRows = kChunkRows;
    }
}

ReadAhead::Result ReadAhead::next(RowStore& into)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
    if (m_ready.empty())
        return m_errorCode == 0 ? Result::End : Result::Error;
    std::swap(into, m_ready.front());
    // The rows just passed are done with; their room serves a later chunk.
    RowStore passed = std::move(m_ready.front());
    m_ready.pop_front();
    if (m_free.size() <= kWaitingChunks)
        m_free.push_back(std::move(passed));
    lock.unlock();
    m_changed.notify_all();
    return Result::Rows;
}
