#include "support/KeptPlaces.h"

#include <fcntl.h>
#include <sys/stat.h>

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
    case KeptPlace::UsersFileOfItsTimeRenamedOver:
    case KeptPlace::UsersFileOfItsTimeRenamedOverBefore:
    case KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoPlaceRecorded:
    case KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoChecksumRecorded: {
      there = RandomBytes(kept.size(), seed + 3);
      WriteFileBytes(usersFile, there);
      // The caller checks that the times agree.
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, usersFile.c_str(), times, 0);
      }
      if (RenamedOverBefore(place)) std::filesystem::rename(usersFile, file);
      break;
    }
  }
  return there;
}

}  // namespace fw_test
