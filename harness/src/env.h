#pragma once
// The environment as the harness reads it: the reader type and the names of its variables.

#include <functional>
#include <optional>
#include <string>

namespace harness {

// Reads one environment variable: nullopt when unset or not valid Unicode.
using EnvReader = std::function<std::optional<std::string>(const std::string&)>;

// Environment settings and the bootstrap variable.
inline constexpr const char* kTestThreadsVar = "HARNESS_TEST_THREADS";
inline constexpr const char* kNoCaptureVar = "HARNESS_NOCAPTURE";
inline constexpr const char* kShuffleVar = "HARNESS_SHUFFLE";
inline constexpr const char* kShuffleSeedVar = "HARNESS_SHUFFLE_SEED";
inline constexpr const char* kUnitTimeVar = "HARNESS_UNIT_TIME";
inline constexpr const char* kIntegrationTimeVar = "HARNESS_INTEGRATION_TIME";
inline constexpr const char* kDocTimeVar = "HARNESS_DOC_TIME";
inline constexpr const char* kBootstrapVar = "HARNESS_BOOTSTRAP";

// The sharding protocol of distributed test runners; without these nothing changes.
inline constexpr const char* kTotalShardsVar = "TEST_TOTAL_SHARDS";
inline constexpr const char* kShardIndexVar = "TEST_SHARD_INDEX";
inline constexpr const char* kShardStatusFileVar = "TEST_SHARD_STATUS_FILE";
inline constexpr const char* kTestOnlyVar = "TESTBRIDGE_TEST_ONLY";  // a name filter
inline constexpr const char* kPrematureExitFileVar = "TEST_PREMATURE_EXIT_FILE";

}  // namespace harness
