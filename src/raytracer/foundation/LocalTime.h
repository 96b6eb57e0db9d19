#pragma once
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Orvex {

// The local time with microsecond resolution, as the timers and the profiler read it.
boost::posix_time::ptime LocalTimeNow();

}  // namespace Orvex
