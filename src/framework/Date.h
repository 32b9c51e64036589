#pragma once
// A point in time seen in the local time zone, in the original framework's vocabulary. A value type:
// AddSeconds returns a new Date instead of changing this one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace fw {

class Date final {
 public:
  // The Unix epoch; use fw::Now() (Clock.h) for the current time.
  Date();

  // Milliseconds since the Unix epoch (UTC); the sub-second part is dropped.
  static Date FromEpochMs(int64_t ms);
  // Local date and time. Values out of range roll over as the calendar does (day 32 of January is
  // 1 February, hour 24 is midnight of the next day).
  static Date FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // "YYYY-MM-DD HH:MM:SS" (seconds optional, a fraction after them ignored) or "YYYY-MM-DD" as local
  // time; surrounding blanks are allowed. nullopt for anything else or an impossible date.
  static std::optional<Date> FromSQLDateTime(const std::string& text);

  int Year() const { return year_; }
  int Month() const { return month_; }  // 1..12
  int Day() const { return day_; }      // 1..31
  int Hour() const { return hour_; }    // 0..23
  int Minute() const { return minute_; }
  int Second() const { return second_; }
  // 1 = Sunday .. 7 = Saturday.
  int DayOfWeek() const { return dayOfWeek_; }

  // Seconds since the Unix epoch; differences of two dates are elapsed seconds.
  int64_t TotalSeconds() const { return seconds_; }
  Date AddSeconds(int64_t n) const;

  // "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD", as the suite stores dates.
  std::string SQLDateTime() const;
  std::string SQLDate() const;
  // The user's locale formats for display.
  std::string ShortDate() const;
  std::string LongDate() const;
  std::string LongTime() const;
  // "HH:MM", 24-hour.
  std::string ShortTime() const;

  friend bool operator==(const Date& a, const Date& b) { return a.seconds_ == b.seconds_; }
  friend std::strong_ordering operator<=>(const Date& a, const Date& b) { return a.seconds_ <=> b.seconds_; }

 private:
  explicit Date(int64_t seconds);

  int64_t seconds_ = 0;
  int year_ = 1970;
  int month_ = 1;
  int day_ = 1;
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
  int dayOfWeek_ = 5;
};

}  // namespace fw
