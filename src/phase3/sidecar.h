#pragma once

// Reader of the detector's sidecar JSON (stage [3a]): lenient about the members of a box,
// strict about the container. Throws std::runtime_error (or the JSON library's errors).

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "phase3/records.h"

namespace phase3 {

std::vector<Detection> loadSidecar(const std::filesystem::path& path);

// The whole file in binary mode; throws "phase3::loadSidecar: cannot open <path>".
std::string readWholeFile(const std::filesystem::path& path);

// First-present-key getters: the value of the first alias whose member is present, not null
// and convertible; otherwise the fallback (also for a value that is not an object).
int firstIntOf(const nlohmann::json& object, std::initializer_list<const char*> keys, int fallback);
double firstNumberOf(const nlohmann::json& object, std::initializer_list<const char*> keys, double fallback);
std::string firstStringOf(const nlohmann::json& object, std::initializer_list<const char*> keys, std::string fallback);

// No value for a missing or null member; a string as is; anything else as compact JSON text.
std::optional<std::string> optionalStringField(const nlohmann::json& object, const char* key);

} // namespace phase3
