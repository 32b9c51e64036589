#pragma once
// NZB files for the import tests: elements built from a subject and a segment count.
#include <string>
#include <vector>

namespace nzb_test {

struct FileSpec {
  std::string subject;
  int segments = 2;
  std::string groups = "alt.binaries.test";
};

// The subject as an attribute value: its double quotes written as references.
inline std::string Attribute(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// A whole NZB document, with its markers on lines of their own as indexers write them.
inline std::string Document(const std::vector<FileSpec>& files) {
  std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<nzb>\n";
  int id = 0;
  for (const FileSpec& f : files) {
    out += "<file poster=\"p@x\" date=\"1\" subject=\"" + Attribute(f.subject) + "\">\n<groups>\n";
    out += "<group>" + f.groups + "</group>\n</groups>\n<segments>\n";
    for (int s = 1; s <= f.segments; ++s)
      out += "<segment bytes=\"1000\" number=\"" + std::to_string(s) + "\">id" + std::to_string(++id) +
             "@test</segment>\n";
    out += "</segments>\n</file>\n";
  }
  return out + "</nzb>\n";
}

}  // namespace nzb_test
