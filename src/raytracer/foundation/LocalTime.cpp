/*
 * Reads Boost's microsecond clock, converted to the machine's local time zone.
 */
#include "foundation/LocalTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Orvex {

boost::posix_time::ptime LocalTimeNow() { return boost::posix_time::microsec_clock::local_time(); }

}  // namespace Orvex
