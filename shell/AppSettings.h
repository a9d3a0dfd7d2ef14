#pragma once

#include <QSettings>
#include <memory>

// The settings the desktop program remembers between sessions (the year, the window's place,
// the grid's columns and grouping, the last folders). The environment variable
// PQRS_SETTINGS_FILE names an INI file to keep them in instead of the user's own settings, for
// tests and for running the program beside a user's own copy.
namespace AppSettings {
std::unique_ptr<QSettings> open();
}
