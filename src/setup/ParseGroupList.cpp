#include "setup/ParseGroupList.h"

#include "setup/Newsgroups.h"

void ParseGroupList::Run() {
  // Peek, never Get: a window the user closed meanwhile must not come back.
  Newsgroups* w = fw::Single<Newsgroups>::Peek();
  if (w) w->ParseAllGroups();
}
