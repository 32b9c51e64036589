#pragma once
// A part posted again by the same poster under a subject of its own, as fills and reposts are: the cases
// every tool that downloads a scanned post is tried with.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace e2e_test {

struct FillCase {
  const char* name;
  const char* prefix;  // before the fill's quoted name
  friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

inline const FillCase kFillCases[] = {{"Repost", "REPOST "}, {"Fill", "[FILL] "}};

inline std::string FillCaseName(const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; }

}  // namespace e2e_test
