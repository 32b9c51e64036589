#pragma once
// Whom a file or folder the suite creates belongs to, and so who may read it. Every call that creates one
// says which, so that nothing is made private or readable by a guess from its path.
#include <sys/types.h>

namespace fw {

enum class MadeFor {
  // The suite's own state: its database, the parts folders and their part files, its logs. Readable by
  // its owner only (0600 / 0700), whatever the umask.
  Suite,
  // The user's downloads: downloaded, saved and extracted files, the downloads and extraction folders.
  // Made as cp and tar make them, 0666 / 0777 less the umask, so that whoever the user lets read the
  // downloads folder (a media server, a family account) reads them too.
  User,
};

// The modes to create with; the kernel takes the umask off.
constexpr mode_t FileMode(MadeFor whose) { return whose == MadeFor::User ? 0666 : 0600; }
constexpr mode_t FolderMode(MadeFor whose) { return whose == MadeFor::User ? 0777 : 0700; }

}  // namespace fw
