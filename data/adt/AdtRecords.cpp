#include "AdtRecords.h"

#include "AdtTableFile.h"

#include <map>
#include <mutex>

std::shared_ptr<const AdtRecords> AdtRecords::of(AdtTableFile& file)
{
    // Readers on several handles (another thread's among them) share one copy.
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<const AdtRecords>> loaded;
    // Keyed by the file as the reader opened it (its device, inode, size and times), so that a
    // file changed or replaced since is never taken for it.
    const QString key = file.identity();
    std::lock_guard<std::mutex> lock(mutex);
    if (!key.isEmpty()) {
        if (auto shared = loaded[key].lock())
            return shared;
    }
    auto records = std::make_shared<AdtRecords>();
    records->m_count = file.recordCount();
    records->m_length = file.recordLength();
    file.readRecords(0, file.recordCount(), records->m_bytes);
    for (auto it = loaded.begin(); it != loaded.end();)
        it = it->second.expired() ? loaded.erase(it) : std::next(it);
    if (!key.isEmpty())
        loaded[key] = records;
    return records;
}
