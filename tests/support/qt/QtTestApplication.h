#pragma once
// The one QApplication of a Qt test program.

namespace tarnel::test {

// The QApplication exists: a global test environment creates it before the
// first test (offscreen unless the environment chose a platform) and destroys
// it after the last, before main returns, since Qt's own statics must outlive it.
void ensure_qt_application();

}  // namespace tarnel::test
