#include "news/DebugLog.h"

#include <cstdio>
#include <string_view>

#include "app/CodeGlobals.h"
#include "framework/Clock.h"
#include "framework/Date.h"
#include "framework/TextOutputStream.h"

namespace news {

std::optional<fw::FolderItem> StartDebugLog(const std::string& name) {
  std::optional<fw::FolderItem> file = fw::FolderItem::ApplicationFolder().Child(name);
  if (!file) return std::nullopt;
  auto out = fw::TextOutputStream::Create(*file, fw::MadeFor::Suite);
  if (!out) return std::nullopt;
  out->Close();
  return file;
}

void WriteDebugLine(const std::optional<fw::FolderItem>& file, const std::string& text) {
  if (!Code::DebugOn || !file) return;
  auto out = fw::TextOutputStream::Append(*file, fw::MadeFor::Suite);
  if (!out) return;
  const fw::Date now = fw::Now();
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.Hour(), now.Minute(), now.Second());
  // One line end per entry, also when the text is a server reply that ends in its own.
  std::string_view what = text;
  while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.remove_suffix(1);
  out->Write(std::string(time) + " - " + std::string(what) + "\r\n");
  out->Close();
}

}  // namespace news
