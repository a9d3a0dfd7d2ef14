/*
 * Locates a named section inside an ELF image held in memory, taking only a pointer and a size.
 * The file header chooses the 32- or 64-bit field layout and the byte order. An Image wrapper then
 * performs every multi-byte read, checking its bounds. The section table is read through
 * readSection, including the first entry when extended numbering moves the real count or
 * name-table index there. Names are looked up in the section name table, and the first exact match
 * returns its offset and size. Every malformed header throws AppError.
 */
#include "ElfSections.h"

#include "AppError.h"

#include <cstring>

namespace {
constexpr quint32 shtNobits = 8;
constexpr quint32 shnXindex = 0xffff;

// Every failure after the magic bytes have matched ends here, so callers see one exception type
// carrying this prefix.
[[noreturn]] void damaged(const char* what)
{
    throw AppError(QStringLiteral("Damaged ELF file: %1").arg(QLatin1String(what)));
}

class Image
{
public:
    Image(const uchar* data, quint64 size, bool bigEndian)
        : m_data(data), m_size(size), m_bigEndian(bigEndian)
    {
    }

    quint64 size() const { return m_size; }

    bool fits(quint64 offset, quint64 length) const
    {
        // Testing offset first and then comparing length against size minus offset means offset
        // plus length is never computed and cannot overflow. With size 100, offset 90 and length
        // 20, the test is 20 <= 10, which fails.
        return offset <= m_size && length <= m_size - offset;
    }

    quint64 read(quint64 offset, int width, const char* what) const
    {
        if (!fits(offset, quint64(width)))
            damaged(what);
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Big-endian puts the first byte in the highest position: bytes 01 02 read at width 2
            // give 0x0102, while little-endian gives 0x0201.
            const int shift = m_bigEndian ? (width - 1 - i) * 8 : i * 8;
            value |= quint64(m_data[offset + quint64(i)]) << shift;
        }
        return value;
    }

    // No bounds check here; every caller tests the range with fits beforehand.
    const uchar* at(quint64 offset) const { return m_data + offset; }

private:
    const uchar* m_data;
    quint64 m_size;
    bool m_bigEndian;
};

struct SectionHeader
{
    quint32 name;
    quint32 type;
    quint64 offset;
    quint64 size;
    quint32 link;
};

struct Layout
{
    int addressWidth;
    quint64 shoffAt, shentsizeAt, shnumAt, shstrndxAt;
    quint64 minimumEntrySize;
};

// These are the positions in the file header of the section-table offset, entry size, entry count
// and name-table index, plus the smallest section-header size each class allows.
constexpr Layout elf32 = {4, 0x20, 0x2e, 0x30, 0x32, 40};
constexpr Layout elf64 = {8, 0x28, 0x3a, 0x3c, 0x3e, 64};

SectionHeader readSection(const Image& image, const Layout& layout, quint64 at)
{
    const char* what = "section header outside the file";
    SectionHeader header;
    const int w = layout.addressWidth;
    header.name = quint32(image.read(at, 4, what));
    header.type = quint32(image.read(at + 4, 4, what));
    // name, type and flags come first; then address, offset, size, link.
    const quint64 offsetAt = at + 8 + quint64(w) * 2;
    header.offset = image.read(offsetAt, w, what);
    header.size = image.read(offsetAt + quint64(w), w, what);
    header.link = quint32(image.read(offsetAt + quint64(w) * 2, 4, what));
    return header;
}
} // namespace

std::optional<ElfSections::Range> ElfSections::find(const uchar* data, quint64 size,
                                                    const QByteArray& name)
{
    static const uchar magic[4] = {0x7f, 'E', 'L', 'F'};
    if (size < 4 || std::memcmp(data, magic, 4) != 0)
        return std::nullopt;
    if (size < 6)
        damaged("header cut short");
    const uchar elfClass = data[4];
    const uchar elfData = data[5];
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        damaged("unknown class or byte order");
    const Layout& layout = elfClass == 2 ? elf64 : elf32;
    const Image image(data, size, elfData == 2);

    const char* headerWhat = "header cut short";
    const quint64 shoff = image.read(layout.shoffAt, layout.addressWidth, headerWhat);
    const quint64 entrySize = image.read(layout.shentsizeAt, 2, headerWhat);
    quint64 count = image.read(layout.shnumAt, 2, headerWhat);
    quint64 stringIndex = image.read(layout.shstrndxAt, 2, headerWhat);
    if (shoff == 0)
        return std::nullopt; // no section table at all
    if (entrySize < layout.minimumEntrySize)
        damaged("section header size too small");
    // At least one entry must fit before the first header is read for extended numbering.
    if (!image.fits(shoff, entrySize))
        damaged("section table outside the file");

    // Extended numbering: too many sections for the header's fields, the real numbers are in
    // the first section header.
    if (count == 0 || stringIndex == shnXindex) {
        const SectionHeader first = readSection(image, layout, shoff);
        if (count == 0)
            count = first.size;
        if (stringIndex == shnXindex)
            stringIndex = first.link;
    }
    // Dividing instead of multiplying count by entrySize avoids overflow: with size 1000, shoff
    // 800 and entries of 64 bytes, at most 3 entries fit.
    if (count == 0 || count > (size - shoff) / entrySize)
        damaged("section table outside the file");
    if (stringIndex == 0)
        return std::nullopt; // sections without names
    if (stringIndex >= count)
        damaged("section name table index out of range");

    const SectionHeader strings = readSection(image, layout, shoff + stringIndex * entrySize);
    // A NOBITS section occupies no bytes in the file, so its offset and size do not describe
    // readable contents.
    if (strings.type == shtNobits || !image.fits(strings.offset, strings.size))
        damaged("section name table outside the file");
    const char* names = reinterpret_cast<const char*>(image.at(strings.offset));

    for (quint64 i = 0; i < count; ++i) {
        const SectionHeader section = readSection(image, layout, shoff + i * entrySize);
        if (section.name >= strings.size)
            damaged("section name outside the name table");
        const quint64 room = strings.size - section.name;
        const char* sectionName = names + section.name;
        // The search for the terminator is limited to the rest of the name table, so an
        // unterminated name cannot run past it.
        const void* end = std::memchr(sectionName, 0, room);
        if (!end)
            damaged("section name not terminated");
        const quint64 length = quint64(static_cast<const char*>(end) - sectionName);
        // Comparing lengths first means a name that is only a prefix, such as one section name
        // that starts another, does not match.
        if (length != quint64(name.size()) || std::memcmp(sectionName, name.constData(), length))
            continue;
        if (section.type == shtNobits || !image.fits(section.offset, section.size))
            damaged("section contents outside the file");
        return Range{section.offset, section.size};
    }
    return std::nullopt;
}
