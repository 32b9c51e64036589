#pragma once
// Shared by the downloader tests: a suite database with Files rows as the browser's scan leaves them,
// downloaders opened the way the browser's download command opens them, and what a run left on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "browser/FennickHandOffs.h"
#include "browser_download/fnkDownloader.h"
#include "framework/Desktop.h"
#include "framework/FolderItem.h"
#include "news/PartFile.h"
#include "support/Encoders.h"
#include "support/Files.h"

namespace download_test {

// One post: its Files row and the articles that carry it.
struct Post {
  std::string filename;
  std::string ext;
  std::string poster = "Poster <poster@drovana.test>";
  std::string content;                // the file's bytes
  std::vector<std::string> articles;  // whole articles (head, blank line, body), part 1 first
  std::vector<int64_t> numbers;       // article numbers on the server, one per article
  int64_t filesID = 0;
};

enum class Enc { Yenc, UU, Base64 };

// A post of `parts` articles in the encoding, numbered from firstNumber.
inline Post MakePost(const std::string& name, const std::string& content, Enc enc, int parts,
                     int64_t firstNumber, const std::string& group = "alt.binaries.test") {
  Post p;
  p.filename = name;
  p.ext = std::filesystem::path(name).extension().string().substr(1);
  p.content = content;
  std::vector<std::string> bodies;
  if (enc == Enc::Yenc) {
    bodies = fw_test::YEncMultipart(
        name, content, (content.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts));
  } else if (enc == Enc::UU) {
    bodies = fw_test::UUMultipart(name, content, parts);
  } else {
    fw_test::MimePost mime = fw_test::MimeBase64Post(name, content, false);
    // Base64 posts of several parts: the text is cut by lines, the first part carries the headers.
    const std::string& body = mime.body;
    std::vector<std::string> lines;
    for (size_t at = 0; at < body.size();) {
      size_t e = body.find('\n', at);
      e = e == std::string::npos ? body.size() : e + 1;
      lines.push_back(body.substr(at, e - at));
      at = e;
    }
    const size_t per = (lines.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
    for (int i = 0; i < parts; ++i) {
      std::string b;
      for (size_t k = static_cast<size_t>(i) * per;
           k < std::min(lines.size(), static_cast<size_t>(i + 1) * per); ++k)
        b += lines[k];
      bodies.push_back(b);
    }
    for (int i = 0; i < parts; ++i) {
      fw_test::ArticleHeaders h;
      h.newsgroups = group;
      h.subject = "\"" + name + "\" (" + std::to_string(i + 1) + "/" + std::to_string(parts) + ")";
      h.messageId = "<" + name + "." + std::to_string(firstNumber + i) + "@drovana.test>";
      h.from = p.poster;
      if (i == 0)
        for (const auto& kv : mime.headers) h.extra.push_back(kv);
      p.articles.push_back(fw_test::BuildArticle(h, bodies[static_cast<size_t>(i)]));
      p.numbers.push_back(firstNumber + i);
    }
    return p;
  }
  for (size_t i = 0; i < bodies.size(); ++i) {
    fw_test::ArticleHeaders h;
    h.newsgroups = group;
    h.subject = "\"" + name + "\" yEnc (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
    h.messageId = "<" + name + "." + std::to_string(firstNumber + static_cast<int64_t>(i)) + "@drovana.test>";
    h.from = p.poster;
    p.articles.push_back(fw_test::BuildArticle(h, bodies[i]));
    p.numbers.push_back(firstNumber + static_cast<int64_t>(i));
  }
  return p;
}

// The post as another poster sent it: its articles' From and its row's Poster.
inline void SetPoster(Post& p, const std::string& poster) {
  for (std::string& a : p.articles) a.replace(a.find("From: ") + 6, p.poster.size(), poster);
  p.poster = poster;
}

// The Subject line of an article's head.
inline std::string SubjectOf(const std::string& article) {
  const size_t at = article.find("Subject: ");
  return at == std::string::npos ? std::string() : article.substr(at + 9, article.find("\r\n", at) - at - 9);
}

// The Files row the browser's scan writes for a post (part list in the order given), with the subject of
// the article it lists first.
inline int64_t InsertFilesRow(fw::Database& db, const Post& p, int64_t groupID,
                              std::vector<size_t> order = {}) {
  if (order.empty())
    for (size_t i = 0; i < p.articles.size(); ++i) order.push_back(i);
  std::string parts;
  int64_t total = 0;
  for (size_t i : order) {
    if (!parts.empty()) parts += ",";
    parts += std::to_string(i + 1) + "-" + std::to_string(p.articles[i].size()) + "-" +
             std::to_string(p.numbers[i]);
    total += static_cast<int64_t>(p.articles[i].size());
  }
  EXPECT_TRUE(db.Execute(
      "Insert into Files (Subject, Filename, TotalParts, TotalBytes, PartsFound, Poster, TheDate, "
      "NewsgroupsID, "
      "Ext, Status, LowestArticleNo, Parts) values (?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00', ?, ?, 'Ready', "
      "?, ?)",
      {fw::SqlValue(SubjectOf(p.articles[order.front()])), fw::SqlValue(p.filename),
       fw::SqlValue(static_cast<int64_t>(p.articles.size())), fw::SqlValue(total),
       fw::SqlValue(static_cast<int64_t>(order.size())), fw::SqlValue(p.poster), fw::SqlValue(groupID),
       fw::SqlValue(p.ext), fw::SqlValue(p.numbers.front()), fw::SqlValue(parts)}))
      << db.ErrorMessage();
  return db.LastRowID();
}

// The part file a download of the server and newsgroup (StartDownload's by default) keeps part `part` of
// the post in, as the Files row `filesID`.
inline std::string PartFileOf(const Post& p, int64_t filesID, int part, int64_t serverID = 1,
                              int64_t groupID = 1) {
  const size_t i = static_cast<size_t>(part - 1);
  return news::PartFileName(filesID, p.filename, part,
                            news::ArticleNumberTag(serverID, groupID, std::to_string(p.numbers[i]),
                                                   static_cast<int64_t>(p.articles[i].size())));
}

// What the browser hands the picture viewer for a one-part picture post.
inline fnkViewerPicture ViewerPicture(const Post& p, int port, const std::string& downloads,
                                      int64_t serverID = 1, int64_t groupID = 1,
                                      const std::string& group = "alt.binaries.test") {
  fnkViewerPicture pic;
  pic.TheServerID = serverID;
  pic.TheServerName = "Test server";
  pic.TheServerURL = "127.0.0.1";
  pic.TheServerPort = port;
  pic.TheGroupID = groupID;
  pic.TheGroupName = group;
  pic.TheGroupGroupname = group;
  pic.TheExt = p.ext;
  pic.fDownloads = fw::FolderItem::FromAbsolutePath(downloads);
  pic.filesID = p.filesID;
  return pic;
}

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 119;
  std::string user;
  std::string password;
  std::string group = "alt.binaries.test";
  int64_t serverID = 1;  // the server's and the newsgroup's rows, which name the articles' part files
  int64_t groupID = 1;
};

// What the browser's download command does: a new window, the next number, the server, group and
// folders, Init with the IDs, Show, LogOn.
// downloads: the downloads folder ("" for "Fennick Downloads" in the application's folder).
inline fnkDownloader* StartDownload(const ServerSettings& s, const std::vector<int64_t>& ids,
                                    int64_t expectedBytes = 0, const std::string& downloads = "") {
  auto* w = fw::OpenWindow<fnkDownloader>();
  Code::DownloaderNo += 1;
  w->ID = Code::DownloaderNo;
  w->TheServerID = static_cast<int32_t>(s.serverID);
  w->TheServerName = "Test server";
  w->TheServerURL = s.host;
  w->TheServerUsername = s.user;
  w->TheServerPassword = s.password;
  w->TheServerPort = s.port;
  w->TheGroupID = static_cast<int32_t>(s.groupID);
  w->TheGroupName = s.group;
  w->TheGroupGroupname = s.group;
  w->ExpectedBytes = expectedBytes;
  const fw::FolderItem app = fw::FolderItem::ApplicationFolder();
  w->fParts = app.Child("Fennick Parts");
  w->fDownloads =
      downloads.empty() ? app.Child("Fennick Downloads") : fw::FolderItem::FromAbsolutePath(downloads);
  w->fDownloads->CreateAsFolder(fw::MadeFor::User);
  std::vector<std::string> texts;
  for (int64_t id : ids) texts.push_back(std::to_string(id));
  w->Init(texts);
  w->Show();
  w->LogOn();
  return w;
}

inline std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace download_test
