/*
 * Builds a small ELF file in memory from an ElfLayout, so tests can give version readers files of
 * either class and byte order. build writes the 16-byte identification and the file header. It
 * then writes the section contents, the name table and three section headers: null, names, then
 * the named section. Every field goes through put, which writes it in the chosen byte order. The
 * section header table follows the name table directly, with no alignment padding.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// A minimal ELF file: header, the named section's contents, the section name table, then the
// section headers (null, names, the section).
struct ElfLayout
{
    bool is64 = true;
    bool bigEndian = false;
    QByteArray sectionName = ".kestrowan_version";
    // Written as the section's bytes exactly as given; if left empty, the section has size zero.
    QByteArray contents;
    quint32 sectionType = 1; // SHT_PROGBITS
};

class ElfWriter
{
public:
    explicit ElfWriter(const ElfLayout& layout) : m_layout(layout) {}

    QByteArray build()
    {
        // Sizes follow the ELF class: 64-bit uses 8-byte addresses, a 64-byte file header and
        // 64-byte section headers, while 32-bit uses 4, 52 and 40.
        const int w = m_layout.is64 ? 8 : 4;
        const int headerSize = m_layout.is64 ? 64 : 52;
        const int entrySize = m_layout.is64 ? 64 : 40;
        // The name offsets 1 and 11 used below point into this table: ".shstrtab" starts after the
        // leading NUL, and the section's name starts after the 11 fixed bytes. With the default
        // name the table is 11 + 18 + 1 = 30 bytes.
        const QByteArray names = QByteArray("\0.shstrtab\0", 11) + m_layout.sectionName + '\0';
        const quint64 contentsAt = quint64(headerSize);
        const quint64 namesAt = contentsAt + quint64(m_layout.contents.size());
        // Example: a 64-bit file with 100 bytes of contents puts them at 64, the names at 164 and
        // the section table at 194.
        const quint64 tableAt = namesAt + quint64(names.size());

        // m_out is rebuilt from scratch, so build can be called more than once on the same writer.
        m_out = QByteArray("\x7f"
                           "ELF",
                           4);
        m_out += char(m_layout.is64 ? 2 : 1);
        m_out += char(m_layout.bigEndian ? 2 : 1);
        m_out += char(1);
        m_out += QByteArray(9, '\0');
        put(2, 2);  // e_type: executable
        put(2, 62); // e_machine
        put(4, 1);  // e_version
        put(w, 0);  // e_entry
        put(w, 0);  // e_phoff
        // e_shoff: the section header table comes last in the file.
        put(w, tableAt);
        put(4, 0); // e_flags
        put(2, quint64(headerSize));
        put(2, 0); // e_phentsize
        put(2, 0); // e_phnum
        put(2, quint64(entrySize));
        put(2, 3); // e_shnum
        put(2, 1); // e_shstrndx
        m_out += m_layout.contents;
        m_out += names;
        // Index 0 is the all-zero null section header.
        m_out += QByteArray(entrySize, '\0');
        section(1, 3, namesAt, quint64(names.size()));
        // Index 2 is the section the readers look for; index 1, the name table, is the one
        // e_shstrndx names above.
        section(11, m_layout.sectionType, contentsAt, quint64(m_layout.contents.size()));
        return m_out;
    }

private:
    void put(int width, quint64 value)
    {
        for (int i = 0; i < width; ++i) {
            // Little-endian writes the low byte first, so put(2, 62) gives the bytes 62, 0;
            // big-endian gives 0, 62.
            const int shift = m_layout.bigEndian ? (width - 1 - i) * 8 : i * 8;
            m_out += char((value >> shift) & 0xff);
        }
    }

    void section(quint32 name, quint32 type, quint64 offset, quint64 size)
    {
        const int w = m_layout.is64 ? 8 : 4;
        put(4, name);
        put(4, type);
        put(w, 0); // flags
        put(w, 0); // address
        put(w, offset);
        put(w, size);
        put(4, 0); // link
        put(4, 0); // info
        put(w, 1); // alignment
        put(w, 0); // entry size
    }

    ElfLayout m_layout;
    QByteArray m_out;
};
