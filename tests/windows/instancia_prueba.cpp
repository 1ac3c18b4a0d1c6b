// A second program for the single-instance tests: starts as Tarnel does with
// the identifier it is given.
//   instancia_prueba <id>
// Not the first: asks the first to show itself and ends with 3. The first:
// prints "primera", waits (up to 20 s) for a show request, prints "mostrar"
// and ends with 0, or ends with 1 when none came.
#include <chrono>
#include <iostream>
#include <thread>

#include "shell/SingleInstanceGuard.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: instancia_prueba <id>" << std::endl;
    return 2;
  }
  tarnel::SingleInstanceGuard guard(argv[1]);
  if (!guard.is_primary()) {
    guard.request_show();
    return 3;
  }
  std::cout << "primera" << std::endl;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (guard.poll_show_request()) {
      std::cout << "mostrar" << std::endl;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 1;
}
