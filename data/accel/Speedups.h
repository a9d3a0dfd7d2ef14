#pragma once

#include <QString>

// The client's speed-ups, each with a switch, so that the benchmark can tell what each one still
// pays. Without them every dataset reads the same rows in the same order: each one only skips
// work whose result it already has. The environment variable PQRS_ACCEL sets them when first
// asked: "all" (also when unset), "none", or the names of those to keep, separated by commas
// ("result-cache,memory-copy").
namespace Speedups {

enum Speedup : unsigned {
    // A query keeps its results by parameter values while their data cannot change.
    ResultCache = 1u << 1,
    // A lookup asked again and again reads only the fields read so far.
    NarrowReads = 1u << 2,
    // A small read-only free table (the measure table) is read from a copy in memory.
    MemoryCopy = 1u << 5,
};
constexpr unsigned All = (1u << 6) - 1;

bool on(Speedup speedup);
// The switches in force from now on, for tests; the environment is not read after this.
void set(unsigned speedups);
// The switches a PQRS_ACCEL text names; unknown names are left out and listed in unknown.
unsigned parse(const QString& text, QString* unknown = nullptr);

} // namespace Speedups
