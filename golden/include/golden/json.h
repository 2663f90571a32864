#pragma once
// The JSON value type of received answers.

#include <nlohmann/json.hpp>

namespace golden {

using Json = nlohmann::ordered_json;  // keeps members in the order they were read

}  // namespace golden
