// The clock as the machine's time zone shows it.
#pragma once

#include "base/date_time.h"

namespace platform {

// The current local date and time; UTC when the system cannot tell its
// time zone.
base::TDateTime NowLocal();

}  // namespace platform
