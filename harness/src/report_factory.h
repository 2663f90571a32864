#pragma once
// Creating the report format of a run or of a listing.

#include <cstddef>
#include <memory>

#include "events.h"
#include "options.h"
#include "terminal/sink.h"

namespace harness {

// Colour always, never, or, by default, only when capturing, standard output is a console and
// NO_COLOR is unset or empty (options.no_color).
bool use_colour(const RunOptions& options);

std::unique_ptr<ReportFormatter> make_run_formatter(const RunOptions& options, ReportSink& sink,
                                                    bool multithreaded, std::size_t name_width);

// pretty and junit list in the pretty form, terse and json in their own. Never coloured.
std::unique_ptr<ReportFormatter> make_listing_formatter(OutputFormat format, ReportSink& sink);

}  // namespace harness
