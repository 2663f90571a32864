#pragma once
// Report formats built from others: one flushed after every event, and two fed the same events.

#include <memory>

#include "events.h"
#include "terminal/sink.h"

namespace harness {

// Flushes `sink` after each event `format` received, so that what an event wrote is out before
// the driver waits for the next one, while a line written in pieces still leaves in one write.
std::unique_ptr<ReportFormatter> flushed_after_each_event(std::unique_ptr<ReportFormatter> format,
                                                          ReportSink& sink);

// Hands every event to `first`, then to `second`.
std::unique_ptr<ReportFormatter> both_formats(std::unique_ptr<ReportFormatter> first,
                                              std::unique_ptr<ReportFormatter> second);

}  // namespace harness
