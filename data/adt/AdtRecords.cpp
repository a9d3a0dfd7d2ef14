#include "AdtRecords.h"

#include "AdtTableFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <map>
#include <mutex>

std::shared_ptr<const AdtRecords> AdtRecords::of(AdtTableFile& file)
{
    // Readers on several handles (another thread's among them) share one copy.
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<const AdtRecords>> loaded;
    const QFileInfo info(file.path());
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(info.canonicalFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
    std::lock_guard<std::mutex> lock(mutex);
    if (auto shared = loaded[key].lock())
        return shared;
    auto records = std::make_shared<AdtRecords>();
    records->m_count = file.recordCount();
    records->m_length = file.recordLength();
    file.readRecords(0, file.recordCount(), records->m_bytes);
    for (auto it = loaded.begin(); it != loaded.end();)
        it = it->second.expired() ? loaded.erase(it) : std::next(it);
    loaded[key] = records;
    return records;
}
