#pragma once
// Shared by the browser command, find and settings tests: a started suite on a fresh application
// folder, the newsgroup browser open with rows in its file list, and readers for the stored rows.
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "browser/Fennick.h"
#include "framework/ListBox.h"

namespace browser_test {

// One list row as the browser shows it: visible cells 0-6 and hidden 97-99.
struct Row {
  std::string type, percent, mb, date, subject, poster, status;
  std::string parts, ext, id;
};

class BrowserTest : public app_test::SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    app->Event_Open();
    ASSERT_TRUE(fw_test::RunUntilIdle());
    Code::FirstRun = false;
    boxes->Clear();
  }
  void TearDown() override {
    Code::MakerHost = app_test::LocalMakerHost();
    SuiteTest::TearDown();
  }

  // The browser window, open, its list holding rows (top to bottom).
  Fennick& OpenBrowser(const std::vector<Row>& rows) {
    Fennick& w = Fennick::Get();
    w.Show();
    // Whatever its opening started has ended before the rows go in.
    EXPECT_TRUE(fw_test::RunUntilIdle());
    w.list->DeleteAllRows();
    for (const Row& r : rows) {
      w.list->AddRow({r.type, r.percent, r.mb, r.date, r.subject, r.poster, r.status});
      const int i = w.list->LastIndex();
      w.list->SetCell(i, 97, r.parts);
      w.list->SetCell(i, 98, r.ext);
      w.list->SetCell(i, 99, r.id);
    }
    return w;
  }

  // The first column of the first row, "<none>" without one.
  std::string One(const std::string& sql) const {
    const auto v = Column(sql);
    return v.empty() ? "<none>" : v.front();
  }
};

// A row whose subject is the given text, complete unless said otherwise.
inline Row SubjectRow(const std::string& subject, const std::string& id) {
  return {"JPEG Image", "100", "   1.0", "2026-12-01 10:00:00", subject, "poster", "New", "1", "jpg", id};
}

}  // namespace browser_test
