#pragma once
// The calling thread writes numbers with a full stop while this lives. The
// XLSX writer formats numbers and widths with the C library's printf, which
// follows the locale that Qt takes from the desktop ("21,09" on a Spanish
// one); only this thread is switched, the others keep theirs.

#include <memory>

namespace tarnel {

class LocaleNumericoC {
 public:
  LocaleNumericoC();
  ~LocaleNumericoC();
  LocaleNumericoC(const LocaleNumericoC&) = delete;
  LocaleNumericoC& operator=(const LocaleNumericoC&) = delete;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace tarnel
