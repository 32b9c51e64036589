/*
 * Checks fw::Date with the process time zone held at UTC for each test, so conversions can be
 * compared against fixed strings. Dates are built from epoch milliseconds, calendar parts or SQL
 * text. They are then read back through SQLDateTime, TotalSeconds and the part accessors. Tests
 * that need another zone nest a ZoneScope, which restores the zone outside it when it ends.
 */
#include "framework/Date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using fw::Date;

// Sets the process time zone for one scope; POSIX rule strings need no zone database.
class ZoneScope final {
 public:
  // The old TZ value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer that getenv returned.
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ; without it, local-time conversions could keep using the
    // previous zone.
    tzset();
  }
  ~ZoneScope() {
    // If TZ had no value before, it is removed again rather than set to an empty string, since an
    // empty value is not the same as no value.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Copying is deleted so that only one object restores the saved zone; a copy would restore it a
  // second time.
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

class DateTest : public testing::Test {
 protected:
  // Built before each test body and destroyed after it, so every test starts and ends in UTC;
  // "UTC0" is a POSIX rule with zero offset and no daylight time.
  ZoneScope utc_{"UTC0"};
};

TEST_F(DateTest, FromEpochMsBreaksDownTheMoment) {
  struct Case {
    int64_t ms;
    const char* sql;
    int dayOfWeek;
  };
  // Day of week counts from 1 for Sunday: 1970-01-01 was a Thursday and gives 5, and 2100-03-01, a
  // Monday, gives 2.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00", 5},
      {1767225600000, "2026-01-01 00:00:00", 5},
      {951782400000, "2000-02-29 00:00:00", 3},
      {2147483648000, "2038-01-19 03:14:08", 3},  // past 32-bit seconds
      {4107542400000, "2100-03-01 00:00:00", 2},  // 2100 is no leap year
      {1999, "1970-01-01 00:00:01", 5},
      {-1, "1969-12-31 23:59:59", 4},  // floors, never rounds toward zero
      {-86400000, "1969-12-31 00:00:00", 4},
  };
  for (const auto& c : cases) {
    const Date d = Date::FromEpochMs(c.ms);
    EXPECT_EQ(d.SQLDateTime(), c.sql) << c.ms;
    EXPECT_EQ(d.DayOfWeek(), c.dayOfWeek) << c.ms;
    // Expected seconds round toward minus infinity: -1 ms gives (-1 - 999) / 1000 = -1, where
    // plain division would give 0.
    EXPECT_EQ(d.TotalSeconds(), c.ms >= 0 ? c.ms / 1000 : (c.ms - 999) / 1000) << c.ms;
  }
  const Date d = Date::FromEpochMs(2147483648000);
  EXPECT_EQ(d.Year(), 2038);
  EXPECT_EQ(d.Month(), 1);
  EXPECT_EQ(d.Day(), 19);
  EXPECT_EQ(d.Hour(), 3);
  EXPECT_EQ(d.Minute(), 14);
  EXPECT_EQ(d.Second(), 8);
  EXPECT_EQ(d.SQLDate(), "2038-01-19");
  EXPECT_EQ(d.ShortTime(), "03:14");
  // A default-constructed Date is the epoch moment itself.
  EXPECT_EQ(Date(), Date::FromEpochMs(0));
}

TEST_F(DateTest, FromPartsRollsOverLikeTheCalendar) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* sql;
  };
  // Out-of-range parts roll over instead of being refused: day 32 of January becomes 1 February,
  // month 13 becomes January of the next year, and second -1 borrows from the day before.
  const Case cases[] = {
      {2026, 5, 17, 14, 37, 52, "2026-05-17 14:37:52"}, {2026, 1, 32, 0, 0, 0, "2026-02-01 00:00:00"},
      {2024, 2, 30, 0, 0, 0, "2024-03-01 00:00:00"},    {2023, 2, 29, 0, 0, 0, "2023-03-01 00:00:00"},
      {2025, 12, 31, 24, 0, 0, "2026-01-01 00:00:00"},  {2026, 3, 1, 0, 0, -1, "2026-02-28 23:59:59"},
      {2026, 13, 1, 0, 0, 0, "2027-01-01 00:00:00"},    {2026, 1, 1, 0, 90, 0, "2026-01-01 01:30:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Date::FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second).SQLDateTime(), c.sql);
  }
  // Matches the 1767225600000 ms case above, divided by 1000.
  EXPECT_EQ(Date::FromParts(2026, 1, 1).TotalSeconds(), 1767225600);
}

TEST_F(DateTest, AddSecondsAndOrdering) {
  const Date start = Date::FromParts(2024, 2, 28, 23, 59, 30);
  const Date later = start.AddSeconds(30);
  EXPECT_EQ(later.SQLDateTime(), "2024-02-29 00:00:00");
  EXPECT_EQ(start.SQLDateTime(), "2024-02-28 23:59:30");  // unchanged: value type
  EXPECT_EQ(start.AddSeconds(-86400).SQLDateTime(), "2024-02-27 23:59:30");
  // The 366 days include 2024-02-29, so the result lands on 2025-02-28 rather than 2025-03-01.
  EXPECT_EQ(start.AddSeconds(86400 * 366).SQLDateTime(), "2025-02-28 23:59:30");
  EXPECT_EQ(later.TotalSeconds() - start.TotalSeconds(), 30);

  EXPECT_LT(start, later);
  EXPECT_GT(later, start);
  EXPECT_LE(start, start.AddSeconds(0));
  EXPECT_EQ(start, start.AddSeconds(0));
  EXPECT_NE(start, later);
  // Sub-second parts are dropped, so two readings in the same second are equal.
  EXPECT_EQ(Date::FromEpochMs(1000), Date::FromEpochMs(1999));
}

// Unlike FromParts, the parser refuses impossible dates such as 2023-02-29 instead of rolling them
// over. It accepts a bare date, hours and minutes without seconds, and surrounding spaces.
// Fractional seconds are dropped. Unpadded fields, a T separator, a trailing dot and trailing text
// are all refused.
TEST_F(DateTest, FromSQLDateTimeParsesStoredDates) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: refused
  };
  const Case cases[] = {
      {"2026-05-17 14:37:52", "2026-05-17 14:37:52"},
      {"2026-05-17", "2026-05-17 00:00:00"},
      {"2026-05-17 14:37", "2026-05-17 14:37:00"},
      {"2026-05-17 14:37:52.250", "2026-05-17 14:37:52"},
      {"  2026-05-17 14:37:52 ", "2026-05-17 14:37:52"},
      {"2024-02-29 00:00:00", "2024-02-29 00:00:00"},
      {"1969-07-20 20:17:40", "1969-07-20 20:17:40"},
      {"2023-02-29 00:00:00", nullptr},
      {"2026-04-31", nullptr},
      {"2026-13-01", nullptr},
      {"2026-00-10", nullptr},
      {"2026-01-00", nullptr},
      {"2026-01-01 24:00:00", nullptr},
      {"2026-01-01 12:60:00", nullptr},
      {"2026-01-01 12:00:60", nullptr},
      {"2026-1-1", nullptr},
      {"2026-01-01T12:00:00", nullptr},
      {"2026-01-01 12", nullptr},
      {"2026-01-01 12:00:00.", nullptr},
      {"2026-01-01 12:00:00x", nullptr},
      {"2026-01-01x", nullptr},
      {"26-01-01", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"garbage", nullptr},
  };
  for (const auto& c : cases) {
    const auto d = Date::FromSQLDateTime(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(d.has_value()) << "'" << c.text << "'";
    } else {
      // ASSERT ends the test here, so the optional is never dereferenced when it is empty.
      ASSERT_TRUE(d.has_value()) << "'" << c.text << "'";
      EXPECT_EQ(d->SQLDateTime(), c.want) << "'" << c.text << "'";
    }
  }
}

TEST_F(DateTest, LocalTimeFollowsTheZoneRules) {
  struct Case {
    const char* tz;
    int month;
    int64_t utcOffsetSeconds;  // local minus UTC at noon on the 15th of that month, 2026
  };
  // In POSIX rules the offset sign is inverted, so CET-1 is one hour east of UTC. Daylight time
  // runs from the last Sunday of March to the last Sunday of October. IST-5:30 has no daylight
  // time and gives 5.5 × 3600 = 19800.
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1, 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 7, 7200},
      {"EST5EDT,M3.2.0,M11.1.0", 1, -18000},
      {"EST5EDT,M3.2.0,M11.1.0", 7, -14400},
      {"IST-5:30", 7, 19800},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.tz);
    // The local noon is built in the test zone. For CET in January, it is 11:00 UTC, so utcNoon
    // minus local is 3600.
    const Date local = Date::FromParts(2026, c.month, 15, 12, 0, 0);
    int64_t utcNoon = 0;
    {
      // On leaving, this inner scope restores c.tz rather than UTC, because that is the value it
      // saved.
      ZoneScope utc("UTC0");
      utcNoon = Date::FromParts(2026, c.month, 15, 12, 0, 0).TotalSeconds();
    }
    EXPECT_EQ(utcNoon - local.TotalSeconds(), c.utcOffsetSeconds) << c.tz << " month " << c.month;
    // The same moment read back from epoch milliseconds shows local noon again.
    const Date back = Date::FromEpochMs(local.TotalSeconds() * 1000);
    EXPECT_EQ(back.SQLDateTime(), local.SQLDateTime()) << c.tz;
    EXPECT_EQ(back.Hour(), 12) << c.tz;
  }
}

TEST_F(DateTest, ZoneChangeIsSeenAtTheDaylightSwitch) {
  // The switch happens at the default time of 02:00 local on the last Sunday in March. One second
  // after 01:59:59 standard time is shown as 03:00:00, which proves AddSeconds works on absolute
  // seconds, not on the fields.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2026-03-29 01:59:59 CET is followed by 03:00:00 CEST one second later.
  const Date before = Date::FromParts(2026, 3, 29, 1, 59, 59);
  EXPECT_EQ(before.AddSeconds(1).SQLDateTime(), "2026-03-29 03:00:00");
}

TEST_F(DateTest, DisplayFormatsShowTheParts) {
  const Date d = Date::FromParts(2026, 5, 17, 14, 37, 52);
  EXPECT_EQ(d.ShortTime(), "14:37");
  EXPECT_EQ(Date::FromParts(2026, 5, 17, 7, 5, 0).ShortTime(), "07:05");
  // Long and short formats depend on locale, so only substrings are checked; the hour may show as
  // 14, or with a 2 on a twelve-hour clock.
  const std::string longTime = d.LongTime();
  EXPECT_NE(longTime.find("37"), std::string::npos) << longTime;
  EXPECT_TRUE(longTime.find("14") != std::string::npos || longTime.find('2') != std::string::npos)
      << longTime;
  EXPECT_NE(d.ShortDate().find("17"), std::string::npos) << d.ShortDate();
  EXPECT_NE(d.LongDate().find("17"), std::string::npos) << d.LongDate();
  EXPECT_NE(d.LongDate().find("2026"), std::string::npos) << d.LongDate();
}

}  // namespace
