#include "nzb/tbxConcat.h"

#include "nzb/Tibbex.h"

tbxConcat::tbxConcat(Tibbex* window, Job j) : fw::Thread(window), w(window), job(std::move(j)) {}

void tbxConcat::Run() {
  w->Assemble(job);
  w->ThreadFlag = true;
  w->HandBack();
}
