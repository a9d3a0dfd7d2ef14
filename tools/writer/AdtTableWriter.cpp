/*
 * Builds Advantage-layout table and dictionary files in memory and saves them. Fields are declared
 * first with addField, which fixes each field's byte offset inside a fixed-width record. addRecord
 * then encodes each value into a record and links deleted records into a chain. bytes() puts a
 * header and one descriptor per field in front of the stored records, and save writes the result
 * through a staged file. toCp1252 converts both field names and text values.
 */
#include "AdtTableWriter.h"

#include "AppError.h"
#include "Cp1252.h"
#include "StagedFile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <cstring>
#include <limits>

namespace {

// The type codes the writer knows, with the bytes each takes (0: the declared length).
int storedLength(uint16_t type, int declared)
{
    // Fixed-size types ignore the declared length. An Integer declared as 50 still takes 4 bytes,
    // while a Character declared as 50 takes 50. Unknown codes keep the declared length, and
    // encode fills it with zeros.
    switch (type) {
    case 1:
        return 1; // Logical
    case 2:
    case 4:
    case 16:
    case 20:
        return declared; // Numeric, Character, Raw, CICharacter
    case 3:
    case 11:
    case 13:
    case 15:
        return 4; // Date, Integer, Time, AutoInc
    case 5:
    case 6:
    case 7:
        return 9; // Memo, Binary, Image
    case 12:
        return 2; // ShortInt
    case 10:
    case 14:
    case 17:
    case 18:
    case 19:
    case 21:
    case 22:
        return 8;
    default:
        return declared;
    }
}

// Little-endian: put16(p, 0x1234) stores 0x34 and then 0x12. put32 and put64 build on it, low half
// first, so every integer in the file uses this byte order.
void put16(char* p, uint32_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
void put64(char* p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

} // namespace

// Code points below 0x80 and from 0xA0 to 0xFF keep their value as the byte. Any other character
// is looked up among the 32 entries for bytes 0x80 to 0x9F, so a match at index i becomes byte
// 0x80 + i and a miss becomes '?'.
QByteArray toCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (Cp1252::kHigh[i] == u) {
                b = char(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

// Offsets accumulate from m_recordLength, which starts at 5 for the status byte and the 4-byte
// deleted link. A Character 50 followed by an Integer lands at offsets 5 and 55, with a record
// length of 59. The assert keeps the layout fixed once records exist, because stored records would
// not match a longer layout.
void AdtTableWriter::addField(const QString& name, uint16_t type, int length, int decimals)
{
    Q_ASSERT(m_recordCount == 0);
    const int stored = storedLength(type, length);
    m_fields.append({toCp1252(name), type, m_recordLength, stored, decimals});
    m_recordLength += stored;
}

void AdtTableWriter::encode(const Field& f, const QVariant& v, char* p) const
{
    // An invalid QVariant and a valid but null one both count as NULL, and each type writes its
    // own NULL pattern below.
    const bool null = !v.isValid() || v.isNull();
    switch (f.type) {
    case 4:
    case 20: { // Character, CICharacter: space padded; NULL is all zero
        if (null) {
            std::memset(p, 0, size_t(f.length));
            break;
        }
        // The width check counts cp1252 bytes, so a value of exactly f.length bytes fits with no
        // padding.
        std::memset(p, ' ', size_t(f.length));
        const QByteArray b = toCp1252(v.toString());
        if (b.size() > f.length)
            throw AppError(QStringLiteral("'%1' does not fit field %2 of %3 characters")
                               .arg(v.toString(), QString::fromLatin1(f.name))
                               .arg(f.length));
        std::memcpy(p, b.constData(), size_t(b.size()));
        break;
    }
    case 2: { // Numeric: right-aligned digits
        std::memset(p, null ? 0 : ' ', size_t(f.length));
        if (!null) {
            // 3.14159 in a field of length 6 with 2 decimals becomes "  3.14".
            const QByteArray b = QByteArray::number(v.toDouble(), 'f', f.decimals).right(f.length);
            std::memcpy(p + f.length - b.size(), b.constData(), size_t(b.size()));
        }
        break;
    }
    case 16: { // Raw
        std::memset(p, 0, size_t(f.length));
        const QByteArray b = v.toByteArray().left(f.length);
        std::memcpy(p, b.constData(), size_t(b.size()));
        break;
    }
    case 1:
        *p = null ? ' ' : (v.toBool() ? 'T' : 'F');
        break;
    case 3:
        put32(p, null ? 0 : uint32_t(v.toDate().toJulianDay()));
        break;
    case 13:
        put32(p, null ? 0xFFFFFFFFu : uint32_t(v.toTime().msecsSinceStartOfDay()));
        break;
    case 14:
    // Two 32-bit halves: the Julian day, then milliseconds since midnight. For example, 2 seconds
    // past midnight stores 2000 in the second half.
    case 22: {
        const QDateTime t = v.toDateTime();
        put32(p, null ? 0 : uint32_t(t.date().toJulianDay()));
        put32(p + 4, null ? 0 : uint32_t(t.time().msecsSinceStartOfDay()));
        break;
    }
    case 11:
        put32(p, null ? 0x80000000u : uint32_t(int32_t(v.toLongLong())));
        break;
    // Type 15 has no NULL pattern, so an invalid QVariant is stored as 0. bytes() later scans
    // these values to derive the next autoincrement value.
    case 15:
        put32(p, uint32_t(v.toLongLong()));
        break;
    case 12:
        put16(p, null ? 0x8000u : uint32_t(uint16_t(int16_t(v.toInt()))));
        break;
    case 19:
        put64(p, null ? 0x8000000000000000ull : uint64_t(v.toLongLong()));
        break;
    case 21:
        put64(p, uint64_t(v.toLongLong()));
        break;
    // Stored as a rounded 64-bit integer scaled by 10000, so 12.345 becomes 123450.
    case 18:
        put64(p, null ? 0x8000000000000000ull : uint64_t(qRound64(v.toDouble() * 10000.0)));
        break;
    case 10:
    case 17: {
        if (null) {
            static const unsigned char kNull[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x80};
            std::memcpy(p, kNull, 8);
        } else {
            // The double's bits are copied out with memcpy and written little-endian like the
            // integers.
            const double d = v.toDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            put64(p, bits);
        }
        break;
    }
    // Types with no encoding here, including Memo, Binary and Image, are zero-filled over their
    // stored length.
    default:
        std::memset(p, 0, size_t(f.length));
    }
}

void AdtTableWriter::addRecord(const QList<QVariant>& values, bool deleted)
{
    // Zero-filled, so bytes 1 to 4 start as an empty deleted link.
    QByteArray record(m_recordLength, '\0');
    record[0] = deleted ? char(0x05) : char(0x04);
    // Values missing at the end of the list are written as NULL, and extra values are ignored.
    for (int i = 0; i < m_fields.size(); ++i)
        encode(m_fields.at(i), i < values.size() ? values.at(i) : QVariant(),
               record.data() + m_fields.at(i).offset);
    ++m_recordCount;
    if (deleted) {
        // Deleted records form a chain through bytes 1-4, headed in the file header.
        const uint32_t number = uint32_t(m_recordCount);
        if (m_lastDeleted != 0)
            put32(m_records.data() + size_t(m_lastDeleted - 1) * size_t(m_recordLength) + 1,
                  number);
        else
            m_firstDeleted = number;
        m_lastDeleted = number;
        ++m_deletedCount;
    }
    m_records.append(record);
}

QByteArray AdtTableWriter::bytes() const
{
    const int fieldCount = int(m_fields.size());
    // The header takes 400 bytes plus 200 per field, so with three fields the first record starts
    // at 1000. The same value is stored at offset 32.
    QByteArray out(400 + 200 * fieldCount, '\0');
    char* h = out.data();
    const char* magic = m_kind == Kind::Dictionary ? "ADS Data Dictionary" : "Advantage Table";
    std::memcpy(h, magic, std::strlen(magic) + 1);
    put32(h + 20, 1);
    put32(h + 24, uint32_t(m_recordCount));
    put32(h + 32, uint32_t(400 + 200 * fieldCount));
    put32(h + 36, uint32_t(m_recordLength));
    put32(h + 40, m_firstDeleted);
    put32(h + 48, uint32_t(m_deletedCount));
    uint32_t flags = 0;
    uint32_t nextAutoInc = 0;
    for (const Field& f : m_fields) {
        if (f.type == 5 || f.type == 6 || f.type == 7)
            flags |= 0x01;
        if (f.type == 15) {
            flags |= 0x02;
            uint32_t top = 0;
            // The next autoincrement value is one above the largest stored value, read back
            // little-endian from each record. With no records it is 1.
            for (int r = 0; r < m_recordCount; ++r) {
                const auto* p = reinterpret_cast<const unsigned char*>(m_records.constData()) +
                                size_t(r) * size_t(m_recordLength) + f.offset;
                top = std::max(
                    top, uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)));
            }
            nextAutoInc = top + 1;
        }
    }
    put32(h + 80, nextAutoInc);
    put32(h + 88, flags);
    put16(h + 356, 4);
    put16(h + 358, uint32_t(fieldCount));
    // Names are cut to 128 bytes and byte 128 is never written, so each name stays
    // zero-terminated.
    for (int i = 0; i < fieldCount; ++i) {
        const Field& f = m_fields.at(i);
        char* d = h + 400 + 200 * i;
        std::memcpy(d, f.name.constData(), size_t(std::min<qsizetype>(f.name.size(), 128)));
        put16(d + 129, f.type);
        put16(d + 131, uint32_t(f.offset));
        put16(d + 135, uint32_t(f.length));
        put16(d + 139, uint32_t(f.decimals));
    }
    out.append(m_records);
    return out;
}

void AdtTableWriter::save(const QString& path, bool overwrite) const
{
    // staged.commit() is reached only after the whole buffer has been written and flushed. An
    // AppError thrown earlier leaves the staged file uncommitted.
    StagedFile staged(path, overwrite);
    QFile file(staged.tempPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes()) < 0 || !file.flush())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    staged.commit();
}
