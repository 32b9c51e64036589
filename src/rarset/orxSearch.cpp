/*
 * Builds the Orvex find window from a profile of names, captions and messages, and a callback that
 * finds the list to search.
 */
#include "rarset/orxSearch.h"

#include "rarset/Orvex.h"
#include "toolkit/CodeModule.h"

orxSearch::orxSearch() : BrowserSearch(Profile()) {}

BrowserSearchProfile orxSearch::Profile() {
  return {"orxSearch",
          "Find in Orvex List",
          "Settings_orxSearch",
          "orxSearch can't open Drovana.sdb database file.",
          "Please open Orvex first and select a group.",
          []() -> fw::ListBox* {
            // There is no list to search while Orvex is closed or has no instance.
            if (!Code::orxOpen) return nullptr;
            Orvex* w = fw::Single<Orvex>::Peek();
            return w ? w->list : nullptr;
          }};
}
