#include "setup/NameList.h"

#include "framework/ListBox.h"
#include "framework/RecordSet.h"
#include "framework/Text.h"
#include "framework/Thread.h"

void AddNamesWithIDs(fw::ListBox& list, fw::RecordSet& rs) {
  for (; !rs.Eof(); rs.MoveNext()) {
    list.AddRow(rs.Field("Name").StringValue());
    list.SetCell(list.LastIndex(), 99, fw::Str(rs.Field("ID").IntegerValue()));
    fw::Thread::YieldCurrent();
  }
}
