// Dates in HTTP headers: written in the fixed English form, read in the
// three forms servers send and turned into local time.
#pragma once

#include <string>

#include "base/date_time.h"

namespace http {

// "Sun, 06 Nov 1994 08:49:37 GMT": the value as it stands, no zone conversion.
std::string DateTimeGMTToHttpStr(base::TDateTime value);

// Parses a header date (RFC 1123, RFC 850 and asctime forms, an optional
// numeric zone) and returns it as local time; 0 for an empty text. A text
// that is no date gives the zero date-time shifted to local time.
base::TDateTime GMTToLocalDateTime(const std::string& text);

// Local time minus UTC, in days, from the system's time zone information;
// raises ENetFailedToRetreiveTimeZoneInfo when the system cannot tell.
base::TDateTime OffsetFromUTC();

// The current local time.
base::TDateTime NowLocal();

}  // namespace http
