/*
 * Turns a local wall-clock reading into seconds since 1970-01-01 08:00 by counting civil days and
 * seconds of the day. It builds the timestamp file name from that count and the millisecond field,
 * each taken from its own clock reading.
 */
#include "synthesis/output_naming.h"

namespace shengxia::synthesis {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so February's leap day falls at the end of a year and January
  // and February belong to the year before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

constexpr std::int64_t kOriginSecondOfDay = 8 * 3600;

}  // namespace

std::int64_t SecondsSinceNamingOrigin(const platform::LocalDateTime& moment) {
  const std::int64_t days = DaysFromCivil(moment.year, static_cast<unsigned>(moment.month),
                                          static_cast<unsigned>(moment.day));
  const std::int64_t second_of_day = moment.hour * 3600 + moment.minute * 60 + moment.second;
  return days * 86400 + second_of_day - kOriginSecondOfDay;
}

std::string MakeDefaultFileName(const platform::Clock& clock) {
  const int millisecond = clock.LocalTimeWithMilliseconds().millisecond;
  // Adding 1000 and dropping the first digit pads to three digits: 7 gives "1007", then "007".
  const std::string milliseconds = std::to_string(1000 + millisecond).substr(1);
  return std::to_string(SecondsSinceNamingOrigin(clock.LocalDateAndTime())) + milliseconds;
}

}  // namespace shengxia::synthesis
