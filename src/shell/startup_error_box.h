#pragma once
// How a failed start reaches the user: an error box titled "TARNEL" and the
// same text on stderr. Needs the QApplication.

#include <string>

namespace tarnel {

// On a platform without a screen (offscreen, minimal) nobody could answer the
// box, so it is shown and closed at once instead of blocking the exit.
void show_startup_error(const std::string& message);

}  // namespace tarnel
