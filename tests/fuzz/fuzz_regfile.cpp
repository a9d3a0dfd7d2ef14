// Feeds arbitrary bytes to the registry-file parser: it must either return a hive or raise
// RegistryError, never crash or read outside its input.
#include "AppError.h"
#include "RegFileParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const RegFileParser::Hive hive = RegFileParser::parse(bytes, QStringLiteral("fuzz.reg"));
        for (const RegFileParser::Key& key : hive) {
            for (const RegValue& value : key) {
                // A decoded string never has more characters than its data has bytes.
                if (value.text.size() > value.data.size())
                    __builtin_trap();
            }
        }
    } catch (const RegistryError&) {
    }
    return 0;
}
