#include "reports/SilencioStderr.h"

namespace tarnel {

// The program has no console on Windows: the writer's lines reach no one.
struct SilencioStderr::Estado {};

SilencioStderr::SilencioStderr() = default;
SilencioStderr::~SilencioStderr() = default;

}  // namespace tarnel
