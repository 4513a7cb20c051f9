/*
 * Reads the local clock from the system environment and nothing else.
 */
#include "platform/local_clock.h"

#include "platform/environment.h"

namespace platform {

base::TDateTime NowLocal() { return SystemEnvironment().NowLocal(); }

}  // namespace platform
