// libFuzzer target: any bytes as a table file and as a data dictionary. Neither may crash, hang
// or allocate beyond what the input's own size allows; refusing the input is fine.

#include "AdtDictionary.h"
#include "AdtTableFile.h"
#include "AppError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        AdtTableFile table(std::make_unique<MemoryByteSource>(bytes),
                           QStringLiteral("/none/T.ADT"));
        QByteArray block;
        table.readRecords(0, table.recordCount(), block);
        for (uint32_t r = 0; r < table.recordCount(); ++r) {
            const char* record = block.constData() + size_t(r) * table.recordLength();
            for (int f = 0; f < int(table.fields().size()); ++f) {
                try {
                    table.value(record, f);
                } catch (const AppError&) {
                }
            }
        }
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
