#pragma once
// What a reply that reaches a news session does first: the NNTP-error window and then the
// connection-error window close, never being created for it. A reply that reports the same kind of
// trouble again (a retry refused once more) keeps its window open and gives it the new text instead:
// the user sees one window updated, not one closed and another opened each time. Held for the reply's
// handling; the windows the reply did not report to close when it ends.
class ReplyClosesErrorWindows final {
 public:
  ReplyClosesErrorWindows();
  ~ReplyClosesErrorWindows();
  ReplyClosesErrorWindows(const ReplyClosesErrorWindows&) = delete;
  ReplyClosesErrorWindows& operator=(const ReplyClosesErrorWindows&) = delete;
};
