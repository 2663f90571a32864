#pragma once
// How a case is described to the harness: one plain, immutable record per case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

enum class CaseKind { unit, integration, documentation, unspecified };

struct ExpectedFailure {
  enum class Kind { none, any, with_message };
  Kind kind = Kind::none;
  std::string_view message;  // the text a failure must contain, for with_message
};

// What a case function returns: success, or failure with a message.
struct CaseResult {
  bool ok = true;
  std::string message;
  static CaseResult success() { return {}; }
  static CaseResult failure(std::string message) { return {false, std::move(message)}; }
};

class Bencher;
using TestFn = CaseResult (*)();
using BenchFn = CaseResult (*)(Bencher&);
// For cases made when the program starts (one per file, say): one function serves them all and
// learns from its context which case it runs.
using ContextTestFn = CaseResult (*)(const void* context);

// Exactly one of test, bench and with_context is set; a benchmark case sets bench. `context` is
// what with_context is called with; it must outlive the run.
struct CaseFunction {
  TestFn test = nullptr;
  BenchFn bench = nullptr;
  ContextTestFn with_context = nullptr;
  const void* context = nullptr;
};

struct CaseDescriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  std::string_view source_path;
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
  ExpectedFailure expected_failure;
  bool expect_build_failure = false;
  bool build_only = false;
  CaseKind kind = CaseKind::unspecified;
  CaseFunction run;
};

// A case whose run is a benchmark function.
inline bool is_benchmark(const CaseDescriptor& desc) {
  return desc.run.bench != nullptr;
}

}  // namespace harness
