#pragma once

#include <QString>
#include <cstdint>

// What the field types and the code page are: the decoding itself is AdtFieldValue's.
namespace AdtValue {

// Text of the Windows ANSI code page (cp1252) as Unicode, as stored (nothing trimmed).
QString ansiText(const unsigned char* bytes, int length);

// The bytes a field of this type takes in the record; 0 when the descriptor decides.
int fixedLength(uint16_t type);
// Memo, Binary and Image keep a reference into the memo file.
bool isMemoType(uint16_t type);

} // namespace AdtValue
