#pragma once

// Values of the practice's tables as a run holds them in memory: texts interned once in a pool,
// numbers inline, and the keys under which two values compare equal as the engine compares them.

#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Every distinct text of a run, once, as UTF-8; a text is named by its number. Number 0 is the
// empty text.
class TextPool
{
public:
    TextPool();
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    uint32_t intern(std::string_view utf8);
    std::string_view text(uint32_t id) const { return textAt(m_texts[id]); }
    size_t size() const { return m_texts.size(); }
    // Where the text lies; it never moves. Its length lies just before it.
    const char* address(uint32_t id) const { return m_texts[id]; }
    static std::string_view textAt(const char* at)
    {
        uint32_t size;
        std::memcpy(&size, at - sizeof size, sizeof size);
        return std::string_view(at, size);
    }

private:
    // Open addressing, at most half the slots used. A slot holds the text's first eight bytes
    // (zeros after a shorter text), its number + 1 (0: a free slot), and a check word: the
    // hash's top 24 bits above the length (255 for any longer). A text of up to eight bytes is
    // found in its slot alone; a longer one is compared when its first bytes and check agree.
    // The slot's place is the hash's top bits.
    struct Slot
    {
        uint64_t head = 0;
        uint32_t id = 0;
        uint32_t check = 0;
    };

    void grow();
    const char* store(std::string_view utf8);

    // The texts one after another, each after its length, in blocks that never move: a text
    // takes few cache lines and no allocation of its own.
    std::vector<std::string> m_blocks;
    std::vector<const char*> m_texts; // per text: its first byte
    std::vector<Slot> m_slots;
    int m_slotBits = 10;
};

// One field's value: NULL, an integer, a real, a text of the pool (as stored, trailing blanks
// kept) or a day (Julian day number) of a date field.
struct Cell
{
    enum Kind : uint8_t { Null, Integer, Real, Text, Day };
    Kind kind = Null;
    union {
        int64_t integer;
        double real;
        uint32_t text;
        int32_t day;
    };
    Cell() : integer(0) {}
    static Cell ofInteger(int64_t v)
    {
        Cell c;
        c.kind = Integer;
        c.integer = v;
        return c;
    }
    static Cell ofReal(double v)
    {
        Cell c;
        c.kind = Real;
        c.real = v;
        return c;
    }
    static Cell ofText(uint32_t id)
    {
        Cell c;
        c.kind = Text;
        c.text = id;
        return c;
    }
    static Cell ofDay(int32_t v)
    {
        Cell c;
        c.kind = Day;
        c.day = v;
        return c;
    }
};

// How a column compares: the affinity its declared type gives it and its collation.
struct ColumnRules
{
    enum class Affinity : uint8_t { Text, Numeric, Blob };
    enum class Collation : uint8_t { Binary, RTrim, NoCase };
    Affinity affinity = Affinity::Blob;
    Collation collation = Collation::Binary;

    // The rules of a column declared as declaredType with collation (a name or empty).
    static ColumnRules of(const QString& declaredType, const QString& collation);
};

namespace CellText {

// The text without its trailing blanks, which a stored text keeps and a field read drops.
inline std::string_view withoutTrailingBlanks(std::string_view t)
{
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// The day of an ISO date text: "YYYY-MM-DD" (a month's first digit at most 1, a day's at most
// 3), alone, with trailing blanks or with a time of day after a blank or a 'T'. The Julian day
// number; 0 for a text of that form whose date is not in the calendar (2016-02-30); -1 for a
// text of any other form.
int32_t isoDay(std::string_view text);

// The value as a field read as text gives it: no trailing blanks, empty for NULL, numbers
// written as the client writes them.
QString display(const TextPool& pool, const Cell& cell);
// The value as a field read as an integer gives it; false when it is no integer (the text for
// the message is then in bad).
bool integer(const TextPool& pool, const Cell& cell, int64_t& out, QString& bad);
// What a detail table follows: NULL for NULL and a text of nothing but white space, else the
// value with its text's trailing blanks gone.
bool followable(const TextPool& pool, const Cell& cell);

// The key under which the value, bound as a parameter or read as the master's value, equals a
// value of a column with these rules; two values equal in the column have the same key.
// Values of the column are keyed by columnKey, the other side by parameterKey (texts bound
// without their trailing blanks). An empty key never matches anything (NULL).
std::string columnKey(const TextPool& pool, const Cell& cell, ColumnRules rules);
std::string parameterKey(const TextPool& pool, const Cell& cell, ColumnRules rules);
std::string parameterKey(std::string_view text, ColumnRules rules);

// The comparison of a column's value with a text constant, -1, 0 or 1, under the column's
// rules; false when the engine gives NULL (the value is NULL).
bool compareWithText(const TextPool& pool, const Cell& cell, ColumnRules rules,
                     std::string_view constant, int& result);

} // namespace CellText
