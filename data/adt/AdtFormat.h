#pragma once

#include <QString>
#include <cstdint>

// The on-disk layout of Advantage table files (.adt) and data dictionaries (.add): a 400-byte
// header, one 200-byte descriptor per field, then fixed-length records. All integers are
// little-endian; memo files keep two big-endian words in their header.
namespace Adt {

constexpr int kHeaderSize = 400;
constexpr int kDescriptorSize = 200;
constexpr int kRecordPrefix = 5; // status byte and the deleted-chain link
constexpr int kNameSize = 128;

constexpr char kTableMagic[] = "Advantage Table"; // followed by a NUL
constexpr char kDictionaryMagic[] = "ADS Data Dictionary";

// Header fields by byte offset.
namespace Header {
constexpr int RecordCount = 24;
constexpr int DataOffset = 32;
constexpr int RecordLength = 36;
constexpr int FieldCount = 358;
} // namespace Header

// Descriptor fields by byte offset within the descriptor.
namespace Descriptor {
constexpr int Type = 129;
constexpr int Offset = 131;
constexpr int Length = 135;
constexpr int Decimals = 139;
} // namespace Descriptor

// Field type codes as the engine stores them.
enum Type : uint16_t {
    Logical = 1,
    Numeric = 2,
    Date = 3,
    Character = 4,
    Memo = 5,
    Binary = 6,
    Image = 7,
    Double = 10,
    Integer = 11,
    ShortInt = 12,
    Time = 13,
    TimeStamp = 14,
    AutoInc = 15,
    Raw = 16,
    CurDouble = 17,
    Money = 18,
    LongInt = 19,
    CICharacter = 20,
    RowVersion = 21,
    ModTime = 22,
    NChar = 26,
};

// The reference a memo-type field keeps in its record: block number, byte length, one flag byte.
constexpr int kMemoReferenceSize = 9;

// True for the codes whose record layout is known and read here.
bool isReadableType(uint16_t type);
// A short name for messages ("Character", "Integer", ...), or "type N" for an unknown code.
QString typeName(uint16_t type);
// The bytes a field of this type takes in the record; 0 when the descriptor decides.
int fixedLength(uint16_t type);
// The declared type of a column holding such a field: "CHAR(n) COLLATE RTRIM", "DATE",
// "INTEGER", ..., for a field of length bytes.
QString declaredType(uint16_t type, uint32_t length);
// Memo, Binary and Image keep a reference into the memo file.
bool isMemoType(uint16_t type);

inline uint16_t u16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t u32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t u64(const unsigned char* p)
{
    return u32(p) | (uint64_t(u32(p + 4)) << 32);
}
inline uint32_t u32be(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace Adt
