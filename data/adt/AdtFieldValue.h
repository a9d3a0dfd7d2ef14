#pragma once

#include "AdtTableFile.h"

#include <cstdint>
#include <string>
#include <string_view>

// A field of a genuine record as every reader takes it, decoded in one place: the run's reads
// and the copy of a genuine free table for SQL give the same values.
struct AdtScalar
{
    enum Kind : uint8_t { Null, Text, Integer, Real, Day, Blob };
    Kind kind = Null;
    std::string_view bytes; // Text (UTF-8) and Blob
    int64_t integer = 0;
    double real = 0;
    int32_t day = 0; // a Julian day number as stored, not checked against the calendar
};

namespace AdtFieldValue {

// Field f of record. A Character field's text ends at its first NUL byte (where the practice
// system's client ends it) and loses its trailing blanks; a NULL text field (Character, NChar,
// Memo) is the empty text; times and time stamps are ISO texts. Text and blobs point into
// record or into scratch and hold while both do. Throws AppError naming the file and the field
// when the bytes do not decode.
AdtScalar read(AdtTableFile& file, int f, const char* record, std::string& scratch);

} // namespace AdtFieldValue
