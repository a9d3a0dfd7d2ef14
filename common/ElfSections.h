#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Finds a named section in an ELF image (32 or 64 bit, either byte order) held in memory.
// Every offset read from the image is checked against its size.
class ElfSections
{
public:
    struct Range
    {
        quint64 offset;
        quint64 size;
    };

    // Where the section's contents lie in the image. nullopt when the image is not ELF, has no
    // section table or no section of that name. Throws AppError when the image says it is ELF
    // but its headers are cut short or point outside it.
    static std::optional<Range> find(const uchar* data, quint64 size, const QByteArray& name);
};
