#pragma once
// Files of an NZB for the download tests: posts made of yEnc or UU articles, each with its message-id,
// and the NZB entries that list them.
#include <algorithm>
#include <string>
#include <vector>

#include "nzb/TibbexRun.h"
#include "support/Encoders.h"

namespace nzb_test {

inline constexpr const char* kGroup = "alt.binaries.test";

enum class Enc { Yenc, UU };

// One file of an NZB: its bytes and the articles that carry it, each with its message-id.
struct NzbPost {
  std::string name;
  std::string content;
  std::vector<std::string> articles;
  std::vector<std::string> ids;
};

inline NzbPost MakePost(const std::string& name, const std::string& content, Enc enc, int parts,
                        const std::string& group = kGroup) {
  NzbPost p{name, content, {}, {}};
  const std::vector<std::string> bodies =
      enc == Enc::Yenc ? fw_test::YEncMultipart(name, content, (content.size() + parts - 1) / parts)
                       : fw_test::UUMultipart(name, content, parts);
  // A message-id holds no space, whatever the file's name does.
  std::string idStem = name;
  std::replace(idStem.begin(), idStem.end(), ' ', '.');
  for (size_t i = 0; i < bodies.size(); ++i) {
    fw_test::ArticleHeaders h;
    h.newsgroups = group;
    h.subject = "\"" + name + "\" (" + std::to_string(i + 1) + "/" + std::to_string(bodies.size()) + ")";
    h.messageId = "<" + idStem + "-" + std::to_string(i + 1) + "@drovana.test>";
    p.articles.push_back(fw_test::BuildArticle(h, bodies[i]));
    p.ids.push_back(h.messageId);
  }
  return p;
}

// The part file the NZB window keeps article `part` (from 1) of the post in, numbered `number` (the
// part by default).
inline std::string PartFileOf(const NzbPost& p, size_t part, int64_t number = 0) {
  return tbxRun::PartFileName(p.name, number ? number : static_cast<int64_t>(part), p.ids[part - 1]);
}

// The same file posted again under new message-ids (a repost, or another post whose body names the same
// file): the server knows them apart.
inline NzbPost Reposted(NzbPost p, const std::string& tag) {
  for (std::vector<std::string>* texts : {&p.articles, &p.ids})
    for (std::string& text : *texts)
      for (size_t at = 0; (at = text.find("@drovana.test>", at)) != std::string::npos; at += tag.size() + 14)
        text.insert(at + 1, tag + ".");
  return p;
}

inline fw_test::NzbFile NzbEntry(const NzbPost& p, const std::vector<std::string>& groups = {kGroup}) {
  fw_test::NzbFile f;
  f.poster = "Poster <poster@drovana.test>";
  f.date = 1700000000;
  f.subject = "Test set - \"" + p.name + "\" yEnc (1/" + std::to_string(p.articles.size()) + ")";
  f.groups = groups;
  for (size_t i = 0; i < p.articles.size(); ++i)
    f.segments.push_back({p.articles[i].size(), static_cast<int>(i + 1), p.ids[i]});
  return f;
}

}  // namespace nzb_test
