/*
 * Quotes text through the shared escaper, leaving its second argument empty.
 */
#include "golden/quoted_text.h"

#include "text/escape.h"

namespace golden {

std::string quoted_text(std::string_view text) {
  return text::double_quoted(text, {});
}

}  // namespace golden
