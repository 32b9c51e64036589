/*
 * Construction records which error windows are open; destruction closes those no new report
 * reached during the reply.
 */
#include "setup/ReplyClosesErrorWindows.h"

#include "setup/ServerConnectionError.h"
#include "setup/ServerNNTPError.h"

ReplyClosesErrorWindows::ReplyClosesErrorWindows() {
  ServerNNTPError::ReplyArriving();
  ServerConnectionError::ReplyArriving();
}

ReplyClosesErrorWindows::~ReplyClosesErrorWindows() {
  ServerNNTPError::ReplyJudged();
  ServerConnectionError::ReplyJudged();
}
