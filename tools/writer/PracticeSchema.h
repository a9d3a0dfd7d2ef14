#pragma once

#include <QString>

// The practice's five tables (transactions, claims, carriers, diagnosis codes, patients) as the
// stand-in data dictionary stores them: the one definition that the writers of demo and generated
// practices and the test fixtures share.
namespace PracticeSchema {
// CREATE TABLE statements. Character columns compare without trailing blanks, as the practice
// system's fixed-width fields do.
extern const char* const tables;
// CREATE INDEX statements, best run once the rows are in. A written practice keys its claims,
// carriers and diagnosis codes uniquely, as the practice system does; test fixtures may repeat
// a key to give a detail table a range of several rows.
enum class Keys { Unique, Repeated };
QString indexes(Keys keys);
} // namespace PracticeSchema
