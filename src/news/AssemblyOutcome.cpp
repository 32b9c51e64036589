#include "news/AssemblyOutcome.h"

#include "framework/Text.h"

namespace news {

std::string AssemblyStartText(const std::string& name, const std::vector<int64_t>& lacking) {
  if (lacking.empty()) return "Found all the parts for: " + name;
  std::string which;
  for (size_t i = 0; i < lacking.size() && i < 10; ++i) which += (i ? ", " : "") + std::to_string(lacking[i]);
  if (lacking.size() > 10) which += ", ...";
  return "Found the parts that came for: " + name + "; " +
         (lacking.size() == 1 ? "part " + which + " is" : "parts " + which + " are") +
         " missing on the server.";
}

FileEnd TakeOutcome(const AssemblyResult& result, const std::string& name, const std::vector<int64_t>& parts,
                    AssemblyOutcomeHost& host) {
  const std::string placed = result.output.filename().string();
  if (result.outcome == ArticleOutcome::Finished) {
    host.Log(placed + " created. Encoding was " + result.encoding +
             ". Bytes = " + fw::Format(static_cast<double>(result.bytes), "###,###,###,###"));
    host.Count(FileEnd::Made);
    host.ShowRow(placed, "Yes", "File saved OK.");
    // Marked done before its parts go, so a run that ends meanwhile never leaves a made file whose row
    // still asks for it; renamed only once they are gone, so such a run finds them by the row's name,
    // the one they were made with.
    host.StoreMade();
    host.Log("Deleting part files...");
    host.RemoveParts(parts);
    if (placed != name) host.StoreName(placed);
    host.ReleaseFile();
    return FileEnd::Made;
  }
  // Nothing is marked done. Damaged parts go, so the next Start fetches them anew; the others stay.
  host.ReleaseFile();
  if (!result.fetchAgain.empty()) host.RemoveParts(result.fetchAgain);
  if (result.keptForRepair) {
    const FileEnd end = result.keptBefore ? FileEnd::KeptBefore : FileEnd::Kept;
    host.Count(end);
    host.Tell(placed + ": " + KeptNote(result));
    host.ShowRow(placed, KeptMark(result), KeptNote(result));
    host.StoreKept(KeptMark(result));
    return end;
  }
  if (result.outcome == ArticleOutcome::Missing) {
    host.Count(FileEnd::Lacking);
    host.Tell(name + ": " + LackingNote(result));
    host.ShowRow("", "", LackingNote(result));
    return FileEnd::Lacking;
  }
  host.Count(FileEnd::Failed);
  host.Tell("Decoding failed: " + name + " (" + result.problem + "). " +
            (result.fetchAgain.empty() ? "Its parts stay in the parts folder."
                                       : "Its damaged parts will be fetched again."));
  host.ShowRow("", "", "Decoding failed: " + result.problem + ".");
  return FileEnd::Failed;
}

}  // namespace news
