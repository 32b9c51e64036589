/*
 * Keeps a Date as seconds since the Unix epoch and splits them into local calendar fields once, at
 * construction, through localtime_r; every accessor and formatter reads those cached fields.
 * FromParts goes the other way through mktime. FromSQLDateTime parses the stored text strictly
 * with ReadNumber and Expect before handing the fields to FromParts. Display formats come from the
 * system locale through Qt, and the SQL ones from fixed printf patterns.
 */
#include "framework/Date.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <cstdio>
#include <ctime>

namespace fw {

namespace {

// Rounds toward negative infinity: FloorDiv(-1500, 1000) gives -2 where plain division gives -1,
// so a millisecond time before the epoch lands in the second that contains it.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` digits at pos.
bool ReadNumber(const std::string& s, size_t& pos, size_t width, int& value) {
  if (pos + width > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return true;
}

bool Expect(const std::string& s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Date::Date() : Date(int64_t{0}) {}

Date::Date(int64_t seconds) : seconds_(seconds) {
  const auto t = static_cast<time_t>(seconds);
  std::tm tm{};
  // When the time cannot be converted, the calendar fields keep their 1970-01-01 defaults while
  // seconds_ still holds the given value.
  if (localtime_r(&t, &tm) == nullptr) return;
  year_ = tm.tm_year + 1900;
  month_ = tm.tm_mon + 1;
  day_ = tm.tm_mday;
  hour_ = tm.tm_hour;
  minute_ = tm.tm_min;
  second_ = tm.tm_sec;
  dayOfWeek_ = tm.tm_wday + 1;
}

Date Date::FromEpochMs(int64_t ms) { return Date(FloorDiv(ms, 1000)); }

Date Date::FromParts(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // let the zone rules decide whether summer time applies
  return Date(static_cast<int64_t>(mktime(&tm)));
}

std::optional<Date> Date::FromSQLDateTime(const std::string& raw) {
  const size_t first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  // Trims blanks and tabs at both ends; first is not npos here, so find_last_not_of finds a
  // character too.
  const std::string s = raw.substr(first, raw.find_last_not_of(" \t") + 1 - first);

  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(s, pos, 4, year) || !Expect(s, pos, '-') || !ReadNumber(s, pos, 2, month) ||
      !Expect(s, pos, '-') || !ReadNumber(s, pos, 2, day)) {
    return std::nullopt;
  }
  if (pos < s.size()) {
    if (!Expect(s, pos, ' ') || !ReadNumber(s, pos, 2, hour) || !Expect(s, pos, ':') ||
        !ReadNumber(s, pos, 2, minute)) {
      return std::nullopt;
    }
    // Seconds are optional: after the minutes either the text ends, or a colon and exactly two
    // digits must follow.
    if (pos < s.size() && !(Expect(s, pos, ':') && ReadNumber(s, pos, 2, second))) return std::nullopt;
    if (pos < s.size()) {
      // A fraction needs a dot and at least one digit; its digits are checked and then dropped.
      if (!Expect(s, pos, '.') || pos == s.size()) return std::nullopt;
      for (; pos < s.size(); ++pos) {
        if (s[pos] < '0' || s[pos] > '9') return std::nullopt;
      }
    }
  }
  // The range check comes after parsing because FromParts would roll "2023-02-30" over to 2 March;
  // here DaysInMonth rejects it instead.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  return FromParts(year, month, day, hour, minute, second);
}

Date Date::AddSeconds(int64_t n) const { return Date(seconds_ + n); }

std::string Date::SQLDateTime() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year_, month_, day_, hour_, minute_,
                second_);
  return buf;
}

std::string Date::SQLDate() const {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year_, month_, day_);
  return buf;
}

std::string Date::ShortDate() const {
  return QLocale::system().toString(QDate(year_, month_, day_), QLocale::ShortFormat).toStdString();
}

std::string Date::LongDate() const {
  return QLocale::system().toString(QDate(year_, month_, day_), QLocale::LongFormat).toStdString();
}

std::string Date::LongTime() const {
  return QLocale::system().toString(QTime(hour_, minute_, second_), QLocale::LongFormat).toStdString();
}

std::string Date::ShortTime() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour_, minute_);
  return buf;
}

}  // namespace fw
