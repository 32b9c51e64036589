#pragma once
// Test support: what a file kept for repair has become when its post is fetched again, the same cases for
// every tool that keeps files, so that each says alike whether anything vouches for the file as repaired.
#include <cstdint>
#include <ostream>
#include <string>

namespace fw_test {

enum class KeptPlace {
  UsersFileNoPartLeft,   // its part files deleted by hand, the user's own file of its length in its place
  GapFilledOtherwise,    // the lacking part's gap written with other bytes, its other parts left
  RepairedNoPartLeft,    // its part files deleted by hand, the file repaired: the post's crc32 vouches
  UsersFileRenamedOver,  // the user's file of its length, renamed over it later while its post is fetched
  // The same, the user's file given the kept file's time too (touch -r): only its inode tells it apart.
  UsersFileOfItsTimeRenamedOver,
  // The user's file of its length and time, renamed over it before its post is fetched again: only its inode
  // tells it apart when the post is looked up.
  UsersFileOfItsTimeRenamedOverBefore,
  // The same, the kept file's record an earlier build's, which holds no place: only its bytes tell it apart.
  UsersFileOfItsTimeRenamedOverBeforeNoPlaceRecorded,
  // The same, the record of a build that took no checksum either: only the post's part files tell it apart.
  UsersFileOfItsTimeRenamedOverBeforeNoChecksumRecorded,
};
// The statement that makes the kept file's record one an earlier build wrote, as the case has it; nullptr
// when the record stays this build's.
inline const char* EarlierRecord(KeptPlace place) {
  switch (place) {
    case KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoPlaceRecorded:
      return "Update PostFiles Set FileDevice=NULL, FileInode=NULL";
    case KeptPlace::UsersFileOfItsTimeRenamedOverBeforeNoChecksumRecorded:
      return "Update PostFiles Set FileDevice=NULL, FileInode=NULL, Checksum=NULL";
    default:
      return nullptr;
  }
}
// Whether the user's file of the kept one's size and time is renamed over it before its post is fetched.
inline bool RenamedOverBefore(KeptPlace place) {
  return place == KeptPlace::UsersFileOfItsTimeRenamedOverBefore || EarlierRecord(place) != nullptr;
}
// Whether the place is a user's file renamed over the kept one while its post is fetched.
inline bool RenamedOver(KeptPlace place) {
  return place == KeptPlace::UsersFileRenamedOver || place == KeptPlace::UsersFileOfItsTimeRenamedOver;
}
struct KeptPlaceCase {
  const char* name;
  KeptPlace place;
};
inline void PrintTo(const KeptPlaceCase& c, std::ostream* os) { *os << c.name; }

// Changes the kept `file`, which holds `kept`, as `place` says: `content` is the post's whole file, `parts`
// the tool's parts folder, and `usersFile` where the user's file to be renamed over it is written. Returns
// the bytes the case gives its place (the user's file's, for those renamed over it); `seed` and the next
// three numbers make its bytes.
std::string ChangeKeptPlace(KeptPlace place, const std::string& file, const std::string& kept,
                            const std::string& content, const std::string& parts,
                            const std::string& usersFile, uint32_t seed);

}  // namespace fw_test
