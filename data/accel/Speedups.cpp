/*
 * Holds the speed-up switches as one bit set shared by the whole process. on() parses PQRS_ACCEL
 * at the first question and keeps the result, set() replaces it, and parse() turns a comma list of
 * names into bits.
 */
#include "Speedups.h"

#include <QStringList>
#include <atomic>
#include <cstdlib>

namespace Speedups {
namespace {

// Read from the environment at the first question; -1 until then.
std::atomic<long long> g_switches{-1};

struct Name
{
    const char* text;
    Speedup speedup;
};
constexpr Name kNames[] = {
    {"result-cache", ResultCache},
    {"narrow-reads", NarrowReads},

    {"memory-copy", MemoryCopy},
};

} // namespace

// For example "result-cache, bogus" gives ResultCache and lists "bogus" in unknown. Names are
// matched case-sensitively. An empty text, "all" or "none" returns early without writing unknown,
// and All sets all six low bits, named or not.
unsigned parse(const QString& text, QString* unknown)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("all"))
        return All;
    if (trimmed == QLatin1String("none"))
        return 0;
    unsigned result = 0;
    QStringList notKnown;
    for (const QString& part : trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        bool found = false;
        for (const Name& n : kNames) {
            if (name == QLatin1String(n.text)) {
                result |= n.speedup;
                found = true;
            }
        }
        if (!found)
            notKnown << name;
    }
    if (unknown)
        *unknown = notKnown.join(QLatin1Char(','));
    return result;
}

bool on(Speedup speedup)
{
    // A negative value means the environment has not been read yet. Threads asking at the same
    // time may each parse it, but they store the same bits.
    long long switches = g_switches.load(std::memory_order_relaxed);
    if (switches < 0) {
        const char* text = std::getenv("PQRS_ACCEL");
        switches = parse(text ? QString::fromLocal8Bit(text) : QString());
        g_switches.store(switches, std::memory_order_relaxed);
    }
    return (unsigned(switches) & speedup) != 0;
}

void set(unsigned speedups)
{
    // Masking with All keeps the value non-negative, so it is never taken for the unread mark.
    g_switches.store(speedups & All, std::memory_order_relaxed);
}

} // namespace Speedups
