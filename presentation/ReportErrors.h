#pragma once

#include <functional>

// Runs an event handler's body and hands an error it raises to the message box, so that no
// exception crosses Qt's signal and slot frames. True when the body ran to its end.
bool reportErrors(const std::function<void()>& body);
