#pragma once
// The core reaches the windows of the tools by name (app/CodeWindowMethods.h), and start-up upgrades the
// database through them: whatever starts the suite (the program, the benchmarks, the tests) registers
// every window's methods through this one function before it starts. Calling it again is harmless: each
// name is registered anew.
void RegisterSuiteWindowMethods();
