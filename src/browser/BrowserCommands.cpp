#include "browser/BrowserCommands.h"

#include <cmath>

#include "app/CodeGlobals.h"
#include "browser/FileRows.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "framework/ListBox.h"
#include "framework/Text.h"
#include "framework/Thread.h"
#include "news/FilesDeletion.h"

namespace BrowserCommands {

bool AcceptUpdatesEnabled(bool checked, bool busy, std::optional<int64_t> otherGroupID, int64_t theGroupID) {
  if (checked) return true;
  return !busy && otherGroupID && *otherGroupID == theGroupID && theGroupID != 0;
}

Code::SqlStatement StatusStatement(const std::string& status, const std::string& idCell) {
  return {"Update Files Set Status=? Where ID=?", {status, fw::ValInt64(idCell)}};
}

std::vector<Code::SqlStatement> ChangeSelectedStatus(fw::ListBox& list, const std::string& status) {
  std::vector<Code::SqlStatement> sql;
  for (int row = 0; row <= list.ListCount() - 1; ++row) {
    if (list.Selected(row) && !fw::EqualsText(list.Cell(row, FileRows::kStatus), status)) {
      list.SetCell(row, FileRows::kStatus, status);
      sql.push_back(StatusStatement(status, list.Cell(row, FileRows::kID)));
    }
    fw::Thread::YieldCurrent();
  }
  return sql;
}

// A group's rows may number hundreds of thousands: the writer deletes them in steps.
Code::SqlStatement ClearGroupStatement(int64_t theGroupID, bool rarSet) {
  return FilesDeletion::Statement(theGroupID, rarSet ? "Ext='rar' or Ext='par' or Ext='par2'"
                                                     : "Ext<>'rar' and Ext<>'par' and Ext<>'par2'");
}

std::vector<Code::SqlStatement> ResetGroupStatements(int64_t theGroupID) {
  return {{"Update Newsgroups Set BlobTop=0, BlobBottom=0 where ID=?", {theGroupID}},
          FilesDeletion::Statement(theGroupID)};
}

Code::SqlStatement ViewerOnStatement(bool on) {
  return std::string("Update Settings_Fennick Set ViewerOn='") + (on ? "True" : "False") + "'";
}

void DownloadSelection::Add(const std::string& percentCell, const std::string& mbCell,
                            const std::string& idCell) {
  if (percentCell != FileRows::kComplete) {
    ++incomplete;
    return;
  }
  ids.push_back(idCell);
  // Converted back to a whole number after each addition, as the estimate always was; cut, not rounded.
  ExpectedBytes = static_cast<int64_t>(
      std::trunc(static_cast<double>(ExpectedBytes) + fw::Val(mbCell) * 1024.0 * 1024.0));
}

std::vector<std::string> DownloadSelection::Messages() const {
  if (incomplete > 0) return {kNotComplete};
  if (ids.empty()) return {kSelectFirst};
  return {};
}

DownloadSelection CollectDownload(fw::ListBox& list) {
  DownloadSelection s;
  for (int row = 0; row <= list.ListCount() - 1; ++row) {
    if (list.Selected(row))
      s.Add(list.Cell(row, FileRows::kPercent), list.Cell(row, FileRows::kSize),
            list.Cell(row, FileRows::kID));
    fw::Thread::YieldCurrent();
  }
  return s;
}

bool OpenFolder(const fw::FolderItem& folder, fw::MadeFor whose) {
  if (!folder.Exists()) folder.CreateAsFolder(whose);
  if (!folder.IsFolder()) return false;
  return fw::Desktop::OpenFolder(folder.AbsolutePath());
}

std::string HelpURL(const char* path) { return Code::MakerHost + path; }

}  // namespace BrowserCommands
