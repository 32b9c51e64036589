#include "support/KeptPlaces.h"

#include <filesystem>

#include "support/Encoders.h"
#include "support/Files.h"

namespace fw_test {

std::string ChangeKeptPlace(KeptPlace place, const std::string& file, const std::string& kept,
                            const std::string& content, const std::string& parts,
                            const std::string& usersFile, uint32_t seed) {
  std::string there = kept;
  switch (place) {
    case KeptPlace::UsersFileNoPartLeft:
      std::filesystem::remove_all(parts);
      there = RandomBytes(kept.size(), seed);
      ReplaceFileBytes(file, there);
      break;
    case KeptPlace::GapFilledOtherwise:
      there.replace(2000, 2000, RandomBytes(2000, seed + 1));
      WriteFileBytes(file, there);
      break;
    case KeptPlace::RepairedNoPartLeft:
      std::filesystem::remove_all(parts);
      there = content;
      ReplaceFileBytes(file, there);
      break;
    case KeptPlace::UsersFileRenamedOver:
      there = RandomBytes(kept.size(), seed + 2);
      WriteFileBytes(usersFile, there);
      break;
  }
  return there;
}

}  // namespace fw_test
