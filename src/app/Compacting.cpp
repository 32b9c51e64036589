#include "app/Compacting.h"

#include "framework/StaticText.h"

Compacting::Compacting() : fw::Window("Compacting") {
  SetTitle("Compacting Database File...");
  SetFrame(120, 120, 70, 360);
  auto* t = new fw::StaticText(this, "StaticText1", 14, 14, 332, 42,
                               "This could take a while if your database is very large.");
  t->SetMultiline(true);
  SetResizable(false);
}
