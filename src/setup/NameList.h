#pragma once
// The setup editors list their rows by name with the row's ID in hidden cell 99.
namespace fw {
class ListBox;
class RecordSet;
}  // namespace fw

// Adds a row per record (its "Name", its "ID" in cell 99), letting other work run between rows.
void AddNamesWithIDs(fw::ListBox& list, fw::RecordSet& rs);
