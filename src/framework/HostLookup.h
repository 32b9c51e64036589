#pragma once
// Every host lookup the suite starts (a web request's, a news connection's) runs in Qt's lookup threads,
// and a request or connection that ends before its answer does not stop it. Qt's exit handlers wait for
// such a lookup, as long as the resolver's time-out. The sockets count their lookups here; the end of the
// run asks whether one may still run.

namespace fw {

// A lookup starts.
void LookupStarted();
// A lookup's answer (addresses or none) came. A lookup whose asker went away before its answer is never
// answered here: it goes on in its thread and counts for good.
void LookupAnswered();
// Whether a lookup this process started may still run.
bool LookupMayRun();

}  // namespace fw
