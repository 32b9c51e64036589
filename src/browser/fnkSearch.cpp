/*
 * Builds the settings a shared BrowserSearch runs on: its window names, messages, and a getter for
 * the list it searches.
 */
#include "browser/fnkSearch.h"

#include "browser/Fennick.h"
#include "toolkit/CodeModule.h"

fnkSearch::fnkSearch() : BrowserSearch(Profile()) {}

BrowserSearchProfile fnkSearch::Profile() {
  return {"fnkSearch",
          "Find in Fennick List",
          "Settings_fnkSearch",
          "fnkSearch can't open Drovana.sdb database file.",
          "Please open Fennick first and select a group.",
          []() -> fw::ListBox* {
            // No list unless the browser is marked open and its window exists.
            if (!Code::fnkOpen) return nullptr;
            Fennick* w = fw::Single<Fennick>::Peek();
            return w ? w->list : nullptr;
          }};
}
