/*
 * Builds the two fixed profiles once, as function-local statics, plus the extension test that
 * splits Files rows between them. Rows with a rar, par or par2 extension belong to the profile
 * with rarSetKind set (Orvex), and all other rows belong to the other (Fennick). Each profile
 * names the other as its peer.
 */
#include "news/ScanProfile.h"

#include "toolkit/CodeText.h"

bool ScanProfile::IsRarSetExt(std::string_view ext) {
  // Ignores letter case, so "RAR" and "Par2" count, while an extension such as "r01" does not.
  return Code::EqualsNoCase(ext, "rar") || Code::EqualsNoCase(ext, "par") || Code::EqualsNoCase(ext, "par2");
}

std::string ScanProfile::NewToReadySql() const {
  // Each branch names exactly the three extensions IsRarSetExt tests: Orvex, with rarSetKind set,
  // readies those rows, and Fennick readies all the others.
  return rarSetKind ? "Update Files Set Status='Ready' where Status='New' and (Ext='rar' or Ext='par' or "
                      "Ext='par2')"
                    : "Update Files Set Status='Ready' where Status='New' and (Ext<>'rar' and Ext<>'par' and "
                      "Ext<>'par2')";
}

const ScanProfile& ScanProfile::Fennick() {
  static const ScanProfile p{
      "Fennick",
      "Orvex",
      "Fennick_Debug.txt",
      false,
      "Fennick Error",
      "Can't load newsgroup. Please close the Fennick window and reopen it.",
      "Please wait until Orvex is done with this group.",
      ". RARs found: ",
      ". (View with Orvex.)",
      "fnkAnalyze",
      "ExpireOldFiles",
      "",
  };
  return p;
}

const ScanProfile& ScanProfile::Orvex() {
  static const ScanProfile p{
      "Orvex",
      "Fennick",
      "Orvex_Debug.txt",
      true,
      "Orvex Error",
      "Can't load newsgroup. Please close the Orvex window and reopen it.",
      "Please wait until Fennick is done using this group.",
      ". Other files found: ",
      ". (View with Fennick.)",
      "orxAnalyze",
      "Orvex.ExpireOldFiles",
      "Deleting expired files...",
  };
  return p;
}
