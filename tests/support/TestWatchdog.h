#pragma once
// A hung test should fail fast and say where it hangs. With
// TARNEL_TEST_WATCHDOG_SECONDS set (scripts/test sets it below ctest's own
// time-out), a test program still running after that many seconds writes the
// test it is in and, on Linux, every thread's backtrace (gdb in batch mode) to
// stderr, then ends with status 124.

namespace tarnel::test {

// Call once, after GoogleTest is initialised.
void start_watchdog_from_environment();

}  // namespace tarnel::test
