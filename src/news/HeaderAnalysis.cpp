#include "news/HeaderAnalysis.h"

#include <algorithm>
#include <cstdio>

#include "framework/Clock.h"
#include "framework/Database.h"
#include "framework/Date.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "news/Overview.h"
#include "news/PartList.h"
#include "toolkit/CodeSubject.h"
#include "toolkit/CodeText.h"
#include "toolkit/Usenet.h"

namespace {

const char* kStatusNew = "New";
const char* kStatusIncomplete = "Incomplete";

// The article's date as SQL text; one that does not parse to a real date gives fallback.
std::string SqlDate(std::string_view text, const std::string& fallback) {
  Usenet::DateFields d;
  Usenet::ParseUsenetDate(text, d);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12) return fallback;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int days = kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
  if (d.day < 1 || d.day > days || d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 ||
      d.second < 0 || d.second > 60)
    return fallback;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return buf;
}

bool StartsWithRe(std::string_view subject) {
  return subject.size() >= 4 && Code::EqualsNoCase(subject.substr(0, 4), "re: ");
}

}  // namespace

std::string PercentCell(int64_t partsFound, int64_t totalParts) {
  if (totalParts <= 0) return "0";
  // Whole parts only: a file one part short must never read "100".
  return std::to_string(partsFound >= totalParts ? 100 : partsFound * 100 / totalParts);
}

std::string SizeCell(int64_t bytes) {
  // Whole tenths, rounded half up, straight from the byte count: a list fill makes this cell for every
  // row. Bytes / 2^20 is exact in a double, and no rounding boundary lies within its shortest decimal's
  // reach, so this is the "###0.0" text exactly; beyond 2^50 bytes the general formatter decides.
  constexpr int64_t kExactUpTo = int64_t{1} << 50;
  if (bytes < 0 || bytes >= kExactUpTo)
    return Code::PadNumberForSorting(fw::Format(static_cast<double>(bytes) / 1024 / 1024, "###0.0"));
  const int64_t tenths = (bytes * 10 + (int64_t{1} << 19)) >> 20;
  std::string text = std::to_string(tenths / 10);
  text += '.';
  text += static_cast<char>('0' + tenths % 10);
  return Code::PadNumberForSorting(text);
}

namespace {
// Rows with fewer parts are cheap to read back; the cache is for the big ones.
constexpr int64_t kCachedParts = 200;
constexpr size_t kCachedRows = 200;
}  // namespace

std::string_view StoredSubject(std::string_view subject) {
  if (subject.size() <= kStoredSubjectBytes) return subject;
  size_t cut = subject.size() - kStoredSubjectBytes;
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(subject[i]) & 0xC0) == 0x80; };
  // The lead byte of the character the cut may fall in, at most three bytes back.
  size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && continuation(lead)) --lead;
  const auto first = static_cast<unsigned char>(subject[lead]);
  const size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 1;
  if (lead < cut && first < 0xF5 && lead + length > cut) {
    // A whole character only when every byte it claims follows it: otherwise the bytes are no UTF-8.
    bool whole = lead + length <= subject.size();
    for (size_t i = lead + 1; whole && i < lead + length; ++i) whole = continuation(i);
    if (whole) cut = lead + length;
  }
  return subject.substr(cut);
}

HeaderAnalysis::HeaderAnalysis(fw::Database& db, const ScanProfile& profile, int64_t groupID,
                               PartCache* cache)
    : db_(db), profile_(profile), groupID_(groupID), cache_(cache) {}

bool HeaderAnalysis::Fail(const std::string& what) {
  error_ = what + ": " + db_.ErrorMessage();
  return false;
}

bool HeaderAnalysis::AddLine(std::string_view line) {
  if (line.size() <= 50) return true;
  ++processed_;
  const OverviewLine o = DecodeOverviewLine(line);
  lastArticleNo_.assign(o.articleNo);
  // Only plain article numbers reach a part list, a command or the database.
  if (!IsArticleNumber(o.articleNo)) return true;
  Decoded d;
  // Only a subject within reach of the cut asks for the whole name: an ordinary line costs no more.
  Code::NameInSubject found;
  Code::ScanForBinaryPost(o.subject, d.fileName, d.ext, d.partNo, d.partCount,
                          MayBeCut(o.subject) ? &found : nullptr);
  if (d.partNo <= 0 || StartsWithRe(o.subject)) return true;
  d.wholeName = std::move(found.whole);
  d.poster = Code::CleanSQLString(o.poster);
  d.article = ArticleNumberValue(o.articleNo);
  d.articleNo.assign(o.articleNo);
  d.subject.assign(o.subject);
  d.date.assign(o.date);
  d.bytes = o.bytes;
  lines_.push_back(std::move(d));
  return true;
}

bool HeaderAnalysis::LookUpRows() {
  // Every file of the batch is looked up at once, a few hundred names to a statement, instead of one
  // statement per file: preparing the statement cost more than running it.
  std::vector<const std::string*> names;
  std::unordered_set<std::string_view> seen;
  for (const Decoded& d : lines_)
    if (seen.insert(d.fileName).second) names.push_back(&d.fileName);
  constexpr size_t kNamesPerStatement = 400;
  for (size_t from = 0; from < names.size(); from += kNamesPerStatement) {
    const size_t count = std::min(kNamesPerStatement, names.size() - from);
    std::string sql =
        // "+" keeps SQLite on the file-name index: one group's rows are many.
        "Select ID, Filename, Poster, TotalParts, PartsFound, TotalBytes, LowestArticleNo, Ext, Status "
        "from Files where +NewsgroupsID=? and Filename in (?";
    std::vector<fw::SqlValue> values{fw::SqlValue(groupID_), fw::SqlValue(*names[from])};
    for (size_t i = 1; i < count; ++i) {
      sql += ",?";
      values.emplace_back(*names[from + i]);
    }
    sql += ")";
    auto rs = db_.Select(sql, values);
    if (!rs && db_.Error()) return Fail("Select Files");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
      Found f;
      f.id = rs->IdxField(1).IntegerValue();
      std::string key = rs->IdxField(2).StringValue();
      key += '\0';
      key += rs->IdxField(3).StringValue();
      f.totalParts = rs->IdxField(4).IntegerValue();
      f.partsFound = rs->IdxField(5).IntegerValue();
      f.totalBytes = rs->IdxField(6).IntegerValue();
      f.lowest = rs->IdxField(7).IntegerValue();
      f.ext = rs->IdxField(8).StringValue();
      f.status = rs->IdxField(9).StringValue();
      // Of rows with the same file and poster, the oldest is the one a single look-up finds.
      auto [it, added] = found_.try_emplace(std::move(key), f);
      if (!added && f.id < it->second.id) it->second = std::move(f);
    }
  }
  return true;
}

bool HeaderAnalysis::Apply(const Decoded& d) {
  const std::string& fileName_ = d.fileName;
  const std::string& ext_ = d.ext;
  const std::string& poster_ = d.poster;
  const int32_t partNo = d.partNo, partCount = d.partCount;
  const int64_t article = d.article;
  struct {
    std::string_view subject, date, articleNo;
    int64_t bytes;
  } o{d.subject, d.date, d.articleNo, d.bytes};

  key_ = fileName_;
  key_ += '\0';
  key_ += poster_;
  auto it = pending_.find(key_);
  if (it == pending_.end()) {
    const auto row = found_.find(key_);
    Pending p;
    AnalyzedRow r;
    if (row != found_.end()) {
      r.id = row->second.id;
      r.totalParts = row->second.totalParts;
      r.partsFound = row->second.partsFound;
      r.totalBytes = row->second.totalBytes;
      r.ext = row->second.ext;
      r.status = row->second.status;
      p.lowest = row->second.lowest;
      PartCache::Entry* cached = nullptr;
      if (cache_ && r.totalParts >= kCachedParts) {
        auto c = cache_->rows.find(r.id);
        if (c != cache_->rows.end() && c->second.partsFound == r.partsFound &&
            c->second.totalBytes == r.totalBytes && c->second.lowest == p.lowest && c->second.key == key_)
          cached = &c->second;
      }
      if (!cached) {
        auto parts = db_.Select("Select Parts from Files where ID=?", {fw::SqlValue(r.id)});
        if (!parts && db_.Error()) return Fail("Select Files");
        std::vector<int64_t> numbers;
        if (parts && !parts->Eof()) CollectPartNumbers(parts->Field("Parts").StringValue(), numbers);
        // Entries are never dropped during a batch: other rows of it may point into the cache.
        if (cache_ && r.totalParts >= kCachedParts && cache_->rows.size() < kCachedRows) {
          cached = &cache_->rows[r.id];
          cached->key = key_;
          cached->partsFound = r.partsFound;
          cached->totalBytes = r.totalBytes;
          cached->lowest = p.lowest;
          cached->parts = std::unordered_set<int64_t>(numbers.begin(), numbers.end());
        } else {
          p.ownNumbers.insert(numbers.begin(), numbers.end());
        }
      }
      p.partNumbers = cached ? &cached->parts : &p.ownNumbers;
    } else {
      // A part beyond the subject's own count could make the row look complete with a part missing.
      if (partNo > partCount) return true;
      r.isNew = true;
      // Stored and listed alike.
      r.subject.assign(StoredSubject(o.subject));
      r.poster = poster_;
      if (batchDate_.empty()) batchDate_ = fw::Now().SQLDateTime();
      r.date = SqlDate(o.date, batchDate_);
      r.ext = ext_;
      r.totalParts = partCount;
      r.partsFound = 1;
      r.totalBytes = o.bytes;
      r.status = partCount == 1 ? kStatusNew : kStatusIncomplete;
      p.lowest = article;
      p.fileName = fileName_;
      p.recorded = MayBeCut(r.subject);
      if (p.recorded) p.wholeName = d.wholeName;
      p.ownNumbers.insert(partNo);
      AppendPartEntry(p.parts, partNo, o.bytes, o.articleNo);
      p.dirty = true;
      if (profile_.IsOwnExt(ext_))
        ++newOwn_;
      else
        ++newOther_;
      p.row = rows_.size();
      rows_.push_back(std::move(r));
      auto placed = pending_.emplace(key_, std::move(p)).first;
      placed->second.partNumbers = &placed->second.ownNumbers;
      return true;
    }
    p.row = rows_.size();
    rows_.push_back(std::move(r));
    const bool own = p.partNumbers == &p.ownNumbers;
    it = pending_.emplace(key_, std::move(p)).first;
    if (own) it->second.partNumbers = &it->second.ownNumbers;
  }

  Pending& p = it->second;
  AnalyzedRow& r = rows_[p.row];
  // A complete row, a repost of a recorded part, and a part beyond the row's count change nothing.
  if (r.partsFound >= r.totalParts || partNo > r.totalParts || !p.partNumbers->insert(partNo).second)
    return true;
  r.partsFound += 1;
  r.totalBytes += o.bytes;
  if (article < p.lowest) p.lowest = article;
  r.status = r.partsFound == r.totalParts ? kStatusNew : kStatusIncomplete;
  std::string& list = r.isNew ? p.parts : p.appended;
  list += ',';
  list += FormatPartEntry(partNo, o.bytes, o.articleNo);
  p.dirty = true;
  return true;
}

bool HeaderAnalysis::Finish(const std::function<void()>& pause) {
  if (!lines_.empty() && !LookUpRows()) return false;
  for (const Decoded& d : lines_) {
    if (!Apply(d)) return false;
    if (pause) pause();
  }
  lines_.clear();
  std::vector<Pending*> order(rows_.size(), nullptr);
  for (auto& [key, p] : pending_) order[p.row] = &p;
  std::vector<AnalyzedRow> changed;
  changed.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    Pending& p = *order[i];
    if (!p.dirty) continue;
    AnalyzedRow& r = rows_[i];
    if (r.isNew) {
      if (!db_.Execute("Insert Into Files (Subject, Filename, TheDate, TotalParts, PartsFound, TotalBytes, "
                       "Poster, Ext, LowestArticleNo, Parts, NewsgroupsID, Status) Values "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {fw::SqlValue(r.subject), fw::SqlValue(p.fileName), fw::SqlValue(r.date),
                        fw::SqlValue(r.totalParts), fw::SqlValue(r.partsFound), fw::SqlValue(r.totalBytes),
                        fw::SqlValue(r.poster), fw::SqlValue(r.ext), fw::SqlValue(p.lowest),
                        fw::SqlValue(p.parts), fw::SqlValue(groupID_), fw::SqlValue(r.status)}))
        return Fail("Insert Into Files");
      r.id = db_.LastRowID();
      if (p.recorded &&
          !db_.Execute("Insert Into LongSubjects (FilesID, Subject, Name, WholeName) Values (?, ?, ?, ?)",
                       {fw::SqlValue(r.id), fw::SqlValue(r.subject), fw::SqlValue(p.fileName),
                        fw::SqlValue(p.wholeName)}))
        return Fail("Insert Into LongSubjects");
    } else if (!db_.Execute(
                   "Update Files Set TotalBytes=?, PartsFound=?, Parts=Parts || ?, LowestArticleNo=?, "
                   "Status=? Where ID=?",
                   {fw::SqlValue(r.totalBytes), fw::SqlValue(r.partsFound), fw::SqlValue(p.appended),
                    fw::SqlValue(p.lowest), fw::SqlValue(r.status), fw::SqlValue(r.id)})) {
      return Fail("Update Files");
    }
    if (cache_) {
      // Only the entry this batch read and added to follows the row; any other under its ID (a new row
      // given a deleted row's ID) is stale.
      auto c = cache_->rows.find(r.id);
      if (c != cache_->rows.end() && !r.isNew && p.partNumbers == &c->second.parts) {
        c->second.partsFound = r.partsFound;
        c->second.totalBytes = r.totalBytes;
        c->second.lowest = p.lowest;
      } else if (c != cache_->rows.end()) {
        cache_->rows.erase(c);
      }
    }
    changed.push_back(std::move(r));
  }
  rows_ = std::move(changed);
  return true;
}

std::string HeaderAnalysis::TypeName(const std::string& ext) {
  auto it = typeNames_.find(ext);
  if (it != typeNames_.end()) return it->second;
  std::string name = "???";
  auto rs = db_.Select("Select Name from FileTypes where Ext=?", {fw::SqlValue(ext)});
  if (rs && !rs->Eof()) name = rs->Field("Name").StringValue();
  typeNames_.emplace(ext, name);
  return name;
}
