#pragma once
// The main of a benchmark program that shows widgets.

#include <functional>

namespace tarnel::bench {

// Runs the benchmarks named on the command line inside the program's
// QApplication, offscreen unless QT_QPA_PLATFORM says otherwise. `al_terminar`
// runs after them while the application still exists, for widgets kept between
// benchmarks. Returns main's exit status.
int ejecutar_con_qt(int argc, char** argv, const std::function<void()>& al_terminar = {});

}  // namespace tarnel::bench
