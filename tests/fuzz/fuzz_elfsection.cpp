// Fuzzes the ELF section finder and the version block behind it, two ways: the input as a
// file of its own, and the input as byte patches and a cut applied to a valid image, which
// reaches the deeper checks far more often than random bytes do.
#include "AppError.h"
#include "ElfSections.h"
#include "ElfWriter.h"
#include "VersionBlock.h"
#include "VersionInfoReader.h"

#include <cstddef>
#include <cstdint>

namespace {
void check(const QByteArray& image)
{
    try {
        const auto range =
            ElfSections::find(reinterpret_cast<const uchar*>(image.constData()),
                              quint64(image.size()), VersionInfoReader::elfSectionName);
        if (!range)
            return;
        if (range->offset > quint64(image.size()) ||
            range->size > quint64(image.size()) - range->offset)
            __builtin_trap();
        const QByteArray block = image.mid(qsizetype(range->offset), qsizetype(range->size));
        QString value;
        VersionBlock::query(block, QStringLiteral("StringFileInfo\\040904E4\\FileVersion"), value);
    } catch (const AppError&) {
    }
}

QByteArray validImage(int kind)
{
    ElfLayout layout;
    layout.is64 = kind & 1;
    layout.bigEndian = kind & 2;
    layout.contents = VersionBlock::build({{"StringFileInfo\\040904E4\\FileVersion", "2.0.0.1"}});
    return ElfWriter(layout).build();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size < 3)
        return 0;

    static const QByteArray images[4] = {validImage(0), validImage(1), validImage(2),
                                         validImage(3)};
    QByteArray image = images[data[0] & 3];
    const int length = int(image.size());
    // One input in eight also cuts the image short.
    const int cut = data[1] % 8 == 0 ? int(data[2]) % length : length;
    for (size_t i = 3; i + 2 <= size; i += 2)
        image[int(data[i]) % length] = char(data[i + 1]);
    image.truncate(cut);
    check(image);
    return 0;
}
