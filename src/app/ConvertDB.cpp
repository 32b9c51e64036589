#include "app/ConvertDB.h"

ConvertDB::ConvertDB() : fw::Window("ConvertDB") { SetTitle("Convert Database"); }
