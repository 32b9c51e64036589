/*
 * Defines three small advice dialogs that each show a block of text and a button opening a help
 * page under Code::MakerHost in the desktop browser. AfterRAR is standalone: it connects its
 * database on open and records the "don't show" choice on close. RarFailed and ParFailed only pass
 * fixed text, a page path and layout offsets to the shared StartFailureAdvice base, which builds
 * the controls and opens the stored page.
 */
#include "repair/AdviceWindows.h"

#include "app/CodeDatabase.h"
#include "app/CodeGlobals.h"
#include "framework/CheckBox.h"
#include "framework/Desktop.h"
#include "framework/MessageBox.h"
#include "framework/PushButton.h"
#include "framework/StaticText.h"

namespace {

// Paragraphs are split with "\r\r", which relies on the static text being set multiline in the
// AfterRAR constructor.
const std::string kAdvice =
    "A RAR archive may contain any sort of file. Sometimes you can simply double-click the extracted file "
    "and "
    "start using it. Other times, you need to take further steps. For example, if the RAR contains an IMG "
    "file, you can burn it to a DVD or CD, or convert it to a format you can use directly on your "
    "computer.\r\rClick the button below to go to the FAQ section of our web site where you will find links "
    "to pages that explain all the different types of files, how to handle them, and links to free software "
    "that you may need.\r\rLook at the file extension(s) of the file(s) you have, and then find the "
    "corresponding link in the \"Buzzwords\" section at the top of the FAQ page. ";

}  // namespace

AfterRAR::AfterRAR() : fw::Window("AfterRAR") {
  SetTitle("After RAR");
  SetFrame(100, 100, 280, 405);
  StaticText1 = new fw::StaticText(this, "StaticText1", 20, 14, 365, 167, kAdvice);
  StaticText1->SetMultiline(true);
  StaticText1->SetTextSize(10);
  pbGo = new fw::PushButton(this, "pbGo", 145, 199, 115, 22, "Go to FAQ Page");
  pbGo->SetTextSize(10);
  boxShow = new fw::CheckBox(this, "boxShow", 133, 240, 232, 20, "Don't show this any more.");
  boxShow->SetTextSize(10);
  // The lambda captures this, so the button's action assumes the window outlives the button.
  pbGo->Action = [this] { pbGo_Action(); };
}

void AfterRAR::Event_Open() {
  db.SetDatabaseFile(Code::GlobalDBPath());
  // A failed connection only shows a message; the dialog still opens.
  if (!db.Connect()) fw::MsgBox("Can't open Drovana.sdb database file.");
  // The shift is relative to the current position, so each call to Event_Open moves the checkbox a
  // further 16 units left.
  boxShow->SetLeft(boxShow->Left() - 16);
}

void AfterRAR::Event_Close() {
  // The setting is written only when the box is ticked; unticking it never writes a value back.
  if (boxShow->Value()) Code::SaveToDB({"Update Settings Set Future2='n'"}, Code::kNoCallBack);
}

void AfterRAR::pbGo_Action() { fw::Desktop::ShowURL(Code::MakerHost + "/faq/guide.html?source=Drovana"); }

StartFailureAdvice::StartFailureAdvice(const std::string& className, const std::string& title,
                                       const std::string& text, const std::string& page, int textLeft,
                                       int textTop, int buttonLeft, int buttonTop)
    : fw::Window(className), page_(page) {
  SetTitle(title);
  SetFrame(100, 100, 138, 473);
  StaticText1 = new fw::StaticText(this, "StaticText1", textLeft, textTop, 431, 42, text);
  StaticText1->SetMultiline(true);
  StaticText1->SetTextSize(10);
  pbGo = new fw::PushButton(this, "pbGo", buttonLeft, buttonTop, 105, 22, "Instructions");
  pbGo->SetTextSize(10);
  pbGo->Action = [this] { pbGo_Action(); };
}

void StartFailureAdvice::pbGo_Action() { fw::Desktop::ShowURL(Code::MakerHost + page_); }

// Only the text, the page and the text and button positions differ from ParFailed.
RarFailed::RarFailed()
    : StartFailureAdvice(
          "RarFailed", "RAR Options",
          "If Drovana is unable to process a set of RAR files, you can download a free program that "
          "may work better. Click the button below for instructions.",
          "/faq/winrar.html?Source=Drovana", 20, 14, 183, 74) {}

ParFailed::ParFailed()
    : StartFailureAdvice(
          "ParFailed", "PAR Options",
          "If Drovana is unable to process a set of PAR files, you can download a free program that "
          "may work better. Click the button below for instructions.",
          "/faq/quickpar.html?Source=Drovana", 21, 18, 184, 78) {}
