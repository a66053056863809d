// Test helper: puts the calling thread under a locale whose decimal point is ','
// for a scope, so tests can show that formatting and parsing ignore the locale.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace testing_support {

class CommaLocale {
 public:
  // Tries the process locale de_DE first; otherwise a thread locale that takes
  // LC_NUMERIC from any installed locale with a decimal comma.
  CommaLocale() {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) previousGlobal_ = current;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) && PrintfUsesComma()) {
        changedGlobal_ = true;
        description_ = name;
        return;
      }
    }
    std::setlocale(LC_ALL, previousGlobal_.c_str());
    for (const char* name : kCandidates) {
      locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
      if (!c) continue;
      locale_t l = newlocale(LC_NUMERIC_MASK, name, c);
      if (!l) {
        freelocale(c);
        continue;
      }
      if (std::strcmp(nl_langinfo_l(RADIXCHAR, l), ",") != 0) {
        freelocale(l);
        continue;
      }
      threadLocale_ = l;
      previousThread_ = uselocale(l);
      if (PrintfUsesComma()) {
        description_ = std::string("C with LC_NUMERIC ") + name;
        return;
      }
      Restore();
    }
  }
  ~CommaLocale() { Restore(); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return changedGlobal_ || threadLocale_ != nullptr; }
  const std::string& description() const { return description_; }

 private:
  static constexpr const char* kCandidates[] = {
      "de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8", "es_ES.utf8",
      "it_IT.UTF-8", "it_IT.utf8",  "nl_NL.UTF-8", "nl_NL.utf8", "ru_RU.UTF-8", "ru_RU.utf8",
      "pt_BR.UTF-8", "pt_BR.utf8",  "pl_PL.UTF-8", "pl_PL.utf8", "de_AT.UTF-8", "de_CH.UTF-8",
      "da_DK.UTF-8", "sv_SE.UTF-8", "fi_FI.UTF-8", "cs_CZ.UTF-8", "de_DE",      "fr_FR"};

  static bool PrintfUsesComma() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    return std::strcmp(buf, "2,5") == 0;
  }

  void Restore() {
    if (threadLocale_) {
      uselocale(previousThread_);
      freelocale(threadLocale_);
      threadLocale_ = nullptr;
    }
    if (changedGlobal_) {
      std::setlocale(LC_ALL, previousGlobal_.c_str());
      changedGlobal_ = false;
    }
  }

  std::string previousGlobal_ = "C";
  std::string description_;
  bool changedGlobal_ = false;
  locale_t threadLocale_ = nullptr;
  locale_t previousThread_ = nullptr;
};

}  // namespace testing_support
