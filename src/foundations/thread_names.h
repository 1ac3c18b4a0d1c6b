#pragma once
// Every thread of the program is started here, so that its name is known to the
// log file (kept in a thread-local) and to the debugger (set on the OS thread).

#include <functional>
#include <string>
#include <thread>

namespace tarnel {

// Name of the calling thread: the one it was started with, else "MainThread".
const std::string& current_thread_name();
// Names the calling thread (the user-interface thread names itself this way).
void set_current_thread_name(std::string name);
// Starts `body` on a new thread that carries `name`.
std::thread start_named_thread(std::string name, std::function<void()> body);

// Callback that writes one log line; callable from any thread.
using LogFn = std::function<void(const std::string&)>;

}  // namespace tarnel
