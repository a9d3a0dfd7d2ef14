#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

// Decoding of one field's bytes into a value, NULL sentinels included.
namespace AdtValue {

// Text of the Windows ANSI code page (cp1252) as Unicode, as stored (nothing trimmed).
QString ansiText(const unsigned char* bytes, int length);

// The bytes a field of this type takes in the record; 0 when the descriptor decides.
int fixedLength(uint16_t type);
// Memo, Binary and Image keep a reference into the memo file.
bool isMemoType(uint16_t type);

// The value of a field that is not a memo type. Text loses its trailing blanks; an invalid
// QVariant stands for NULL. Throws ConversionError when the bytes do not hold a value of the
// type (a Numeric field holding letters), or AppError for a type it cannot read.
QVariant decode(uint16_t type, const unsigned char* bytes, int length);

} // namespace AdtValue
