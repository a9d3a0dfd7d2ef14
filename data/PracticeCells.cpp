/*
 * Keeps every text of a run once in a pool and turns cells into the texts, integers and keys that
 * reads and lookups use. TextPool stores each text after its four-byte length in blocks that are
 * only appended to, and finds texts again through an open-addressed table of slots that doubles
 * once more than half are used. ColumnRules::of gives a column's affinity and collation, and the
 * CellText functions use them to build keys that start with 'n', 'r', 'd' or 't'. Two values the
 * column counts as equal get the same key, and compareWithText orders a cell against a text
 * constant.
 */
#include "PracticeCells.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
uint64_t hashOf(std::string_view t)
{
    // FNV-1a: the texts are short codes and names.
    uint64_t h = 1469598103934665603ull;
    for (const char c : t)
        h = (h ^ uchar(c)) * 1099511628211ull;
    // The fold changes only bits below the top 29, so the top 24 bits kept in the check word are
    // plain FNV-1a bits.
    return h ^ (h >> 29);
}
} // namespace

TextPool::TextPool()
{
    // Starts with 1024 slots, since m_slotBits starts at 10.
    m_slots.resize(size_t(1) << m_slotBits);
    // With no texts stored yet, intern falls through and stores the empty text as number 0; later
    // empty texts return 0 at once.
    intern(std::string_view(""));
}

void TextPool::grow()
{
    ++m_slotBits;
    std::vector<Slot> table(size_t(1) << m_slotBits);
    const size_t mask = table.size() - 1;
    for (const Slot& slot : m_slots) {
        // A slot id of 0 marks a free slot.
        if (slot.id == 0)
            continue;
        // The check word keeps the hash's top 24 bits: beyond them the text is hashed again.
        size_t at = m_slotBits <= 24 ? size_t(slot.check >> (32 - m_slotBits))
                                     : size_t(hashOf(text(slot.id - 1)) >> (64 - m_slotBits));
        // Linear probing; the mask wraps the search, which works because the size is a power of
        // two.
        while (table[at].id != 0)
            at = (at + 1) & mask;
        table[at] = slot;
    }
    m_slots.swap(table);
}

const char* TextPool::store(std::string_view utf8)
{
    // A block is never appended past its capacity, so its texts never move.
    const uint32_t size = uint32_t(utf8.size());
    // Each text needs four length bytes plus its own bytes, so a 300 KiB text that does not fit
    // gets a block reserved for exactly that size.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < 4 + size) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<size_t>(256 * 1024, 4 + size));
    }
    std::string& block = m_blocks.back();
    // The length is written in native byte order, and textAt reads it back with memcpy from just
    // before the text.
    block.append(reinterpret_cast<const char*>(&size), 4).append(utf8);
    return block.data() + block.size() - size;
}

uint32_t TextPool::intern(std::string_view utf8)
{
    // Every later empty text maps to number 0, the one stored by the constructor.
    if (utf8.empty() && !m_texts.empty())
        return 0;
    const uint64_t hash = hashOf(utf8);
    uint64_t head = 0;
    // Bytes past a short text stay zero, so "ab" has the head 'a','b',0,0,0,0,0,0.
    std::memcpy(&head, utf8.data(), std::min(utf8.size(), sizeof head));
    // The top 24 hash bits sit above a length byte capped at 255: a 300-byte text stores 255
    // there.
    const uint32_t check = uint32_t(hash >> 40) << 8 | uint32_t(std::min<size_t>(utf8.size(), 255));
    const size_t mask = m_slots.size() - 1;
    size_t at = size_t(hash >> (64 - m_slotBits));
    for (; m_slots[at].id != 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        // A text of up to eight bytes is fully given by its head and exact length, so only longer
        // texts are compared byte by byte.
        if (slot.check == check && slot.head == head &&
            (utf8.size() <= sizeof head || text(slot.id - 1) == utf8))
            return slot.id - 1;
    }
    // Numbers are dense and in order of arrival, and the slot stores number + 1 so that 0 can mean
    // free.
    const uint32_t id = uint32_t(m_texts.size());
    m_texts.push_back(store(utf8));
    m_slots[at] = Slot{head, id + 1, check};
    // Keeps the load at half or less: the 513th text in 1024 slots doubles the table to 2048.
    if (m_texts.size() * 2 > m_slots.size())
        grow();
    return id;
}

ColumnRules ColumnRules::of(const QString& declaredType, const QString& collation)
{
    // The engine's rules for a declared type's affinity, in their order.
    ColumnRules rules;
    const QString type = declaredType.toUpper();
    // The tests run in this order, so "POINT" counts as Numeric because of its INT, "VARCHAR(10)"
    // is Text, an empty type is Blob and "DOUBLE" is Numeric.
    if (type.contains(QLatin1String("INT")))
        rules.affinity = Affinity::Numeric;
    else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
             type.contains(QLatin1String("TEXT")))
        rules.affinity = Affinity::Text;
    else if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        rules.affinity = Affinity::Blob;
    else
        rules.affinity = Affinity::Numeric;
    // Any other collation name, or none, leaves Binary.
    if (collation.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0)
        rules.collation = Collation::RTrim;
    else if (collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
        rules.collation = Collation::NoCase;
    return rules;
}

namespace {

using CellText::withoutTrailingBlanks;

std::string numberKey(double v)
{
    // Whole values within int64 range share the integer key, so 3.0 and 3 both give "n3"; 2.5
    // gives "r2.5".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18)
        return 'n' + std::to_string(int64_t(v));
    char text[40];
    std::snprintf(text, sizeof text, "r%.17g", v);
    return text;
}

std::string collated(std::string_view t, ColumnRules::Collation collation)
{
    // The 't' prefix keeps the text "3" ("t3") apart from the number 3 ("n3").
    std::string key(1, 't');
    switch (collation) {
    case ColumnRules::Collation::RTrim:
        key.append(withoutTrailingBlanks(t));
        break;
    case ColumnRules::Collation::NoCase:
        key.reserve(t.size() + 1);
        // NOCASE folds ASCII letters only; other bytes stay as they are.
        for (const char c : t)
            key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        break;
    case ColumnRules::Collation::Binary:
        key.append(t);
        break;
    }
    return key;
}

// A text the engine would take for a number under numeric affinity; out holds its key.
bool numericText(std::string_view t, std::string& out)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    if (t.empty() || t.size() > 60)
        return false;
    // Only digits, signs, '.' and exponent letters can pass, so "0x10" is never taken as a number.
    for (const char c : t) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    }
    const std::string text(t);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod must use up the whole text: " 42 " gives "n42", "4.50" gives "r4.5", and "1e" or "+-"
    // fail.
    if (end != text.c_str() + text.size())
        return false;
    out = numberKey(v);
    return true;
}

// The text the engine gives a number converted to text.
std::string numberText(const Cell& cell)
{
    if (cell.kind == Cell::Integer)
        return std::to_string(cell.integer);
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", cell.real);
    std::string s(text);
    // A real that prints without '.', 'e' or 'n' gets ".0", so 3.0 becomes "3.0" while inf and nan
    // stay as printed.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

int compareCollated(std::string_view a, std::string_view b, ColumnRules::Collation collation)
{
    if (collation == ColumnRules::Collation::RTrim) {
        a = withoutTrailingBlanks(a);
        b = withoutTrailingBlanks(b);
    }
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = uchar(a[i]), y = uchar(b[i]);
        if (collation == ColumnRules::Collation::NoCase) {
            if (x >= 'A' && x <= 'Z')
                x = uchar(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = uchar(y - 'A' + 'a');
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int32_t CellText::isoDay(std::string_view t)
{
    t = withoutTrailingBlanks(t);
    // Needs ten characters, and an 11th, if there is one, must be a blank or 'T'.
    if (t.size() < 10 || (t.size() > 10 && t[10] != ' ' && t[10] != 'T'))
        return -1;
    static const char kHighest[] = "9999-19-39"; // each place's highest digit, or its '-'
    // The check is per digit only, so "2016-13-01" passes here and then fails QDate, giving 0.
    for (size_t i = 0; i < 10; ++i)
        if (kHighest[i] == '-' ? t[i] != '-' : (t[i] < '0' || t[i] > kHighest[i]))
            return -1;
    int year = 0, month = 0, day = 0;
    std::from_chars(t.data(), t.data() + 4, year);
    std::from_chars(t.data() + 5, t.data() + 7, month);
    std::from_chars(t.data() + 8, t.data() + 10, day);
    const QDate date(year, month, day);
    return date.isValid() ? int32_t(date.toJulianDay()) : 0;
}

QString CellText::display(const TextPool& pool, const Cell& cell)
{
    switch (cell.kind) {
    case Cell::Null:
        return QString();
    case Cell::Integer:
        return QString::number(cell.integer);
    case Cell::Real:
        return QString::number(cell.real, 'g', QLocale::FloatingPointShortest);
    case Cell::Day:
        return QDate::fromJulianDay(cell.day).toString(Qt::ISODate);
    case Cell::Text: {
        const std::string_view t = withoutTrailingBlanks(pool.text(cell.text));
        // A text of nothing but blanks gives a null QString, the same as NULL.
        return t.empty() ? QString() : QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
    return QString();
}

bool CellText::integer(const TextPool& pool, const Cell& cell, int64_t& out, QString& bad)
{
    switch (cell.kind) {
    case Cell::Null:
        out = 0;
        return true;
    case Cell::Integer:
        out = cell.integer;
        return true;
    case Cell::Real:
        // A real counts as whole only if it survives the round trip through qint64; 2.5 fails and
        // reports "2.5".
        if (cell.real == double(qint64(cell.real))) {
            out = qint64(cell.real);
            return true;
        }
        bad = display(pool, cell).trimmed();
        return false;
    case Cell::Day:
        bad = display(pool, cell);
        return false;
    case Cell::Text: {
        const QString text = display(pool, cell).trimmed();
        // A blank text reads as 0, as NULL does; "12abc" fails toLongLong and becomes the bad
        // text.
        if (text.isEmpty()) {
            out = 0;
            return true;
        }
        bool ok = false;
        out = text.toLongLong(&ok);
        if (!ok)
            bad = text;
        return ok;
    }
    }
    return false;
}

bool CellText::followable(const TextPool& pool, const Cell& cell)
{
    if (cell.kind == Cell::Null)
        return false;
    if (cell.kind != Cell::Text)
        return true;
    return !display(pool, cell).trimmed().isEmpty();
}

std::string CellText::columnKey(const TextPool& pool, const Cell& cell, ColumnRules rules)
{
    // Column values keep their stored text, trailing blanks included, under the collation; only
    // parameterKey drops blanks and reads numeric text.
    switch (cell.kind) {
    case Cell::Null:
        return std::string();
    case Cell::Integer:
        return 'n' + std::to_string(cell.integer);
    case Cell::Real:
        return numberKey(cell.real);
    case Cell::Day:
        return 'd' + std::to_string(cell.day);
    case Cell::Text:
        return collated(pool.text(cell.text), rules.collation);
    }
    return std::string();
}

std::string CellText::parameterKey(std::string_view text, ColumnRules rules)
{
    text = withoutTrailingBlanks(text);
    std::string key;
    // Under numeric affinity the parameter "007" keys as "n7" and matches a stored integer 7.
    if (rules.affinity == ColumnRules::Affinity::Numeric && numericText(text, key))
        return key;
    return collated(text, rules.collation);
}

std::string CellText::parameterKey(const TextPool& pool, const Cell& cell, ColumnRules rules)
{
    switch (cell.kind) {
    case Cell::Null:
        return std::string();
    case Cell::Integer:
    case Cell::Real:
        // A column of text affinity compares a number as its text: integer 5 keys as "t5".
        if (rules.affinity == ColumnRules::Affinity::Text)
            return collated(numberText(cell), rules.collation);
        return cell.kind == Cell::Integer ? 'n' + std::to_string(cell.integer)
                                          : numberKey(cell.real);
    case Cell::Day:
        return 'd' + std::to_string(cell.day);
    case Cell::Text:
        return parameterKey(pool.text(cell.text), rules);
    }
    return std::string();
}

bool CellText::compareWithText(const TextPool& pool, const Cell& cell, ColumnRules rules,
                               std::string_view constant, int& result)
{
    // NULL gives no result, as a comparison with NULL does.
    switch (cell.kind) {
    case Cell::Null:
        return false;
    case Cell::Integer:
    case Cell::Real:
    case Cell::Day:
        // A number sorts before every text.
        result = -1;
        return true;
    case Cell::Text:
        result = compareCollated(pool.text(cell.text), constant, rules.collation);
        return true;
    }
    return false;
}
