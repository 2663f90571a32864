/*
 * Picks the thresholds stored for a case's kind; an unspecified or unlisted kind gets 60 and 120
 * seconds.
 */
#include "options.h"

namespace harness {

KindThresholds TimingOptions::for_kind(CaseKind kind) const {
  switch (kind) {
    case CaseKind::unit:
      return unit;
    case CaseKind::integration:
      return integration;
    case CaseKind::documentation:
      return documentation;
    case CaseKind::unspecified:
      break;
  }
  return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace harness
