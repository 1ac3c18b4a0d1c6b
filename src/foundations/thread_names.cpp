/*
 * Keeps a thread's name in a thread-local string and, on Linux, also sets it on the OS thread;
 * start_named_thread does both inside the new thread, before the body runs.
 */
#include "foundations/thread_names.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace tarnel {

namespace {

std::string& thread_name_slot() {
  thread_local std::string name = "MainThread";
  return name;
}

void name_os_thread([[maybe_unused]] const std::string& name) {
#if defined(__linux__)
  // The kernel keeps 15 characters; the full name lives in the thread-local.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

}  // namespace

const std::string& current_thread_name() { return thread_name_slot(); }

void set_current_thread_name(std::string name) {
  // Must come before the next line, which moves the string away.
  name_os_thread(name);
  thread_name_slot() = std::move(name);
}

std::thread start_named_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)]() mutable {
    set_current_thread_name(std::move(name));
    body();
  });
}

}  // namespace tarnel
