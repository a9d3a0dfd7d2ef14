#pragma once

#include <cstdint>

// The memory this computer has, in bytes; 0 when the system does not say.
uint64_t physicalMemoryBytes();
