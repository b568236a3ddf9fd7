// Little types shared by the controller models and their callers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ortax {

// Four axis values in the order X, Y, Z, A (index 0 = X).
using TAxisVector = std::array<double, 4>;
// Four per-axis integers (X, Y, Z, A), for example unit codes or switch masks.
using TAxisIntVector = std::array<int32_t, 4>;
// Four per-axis byte flags (X, Y, Z, A), as the masked moves receive them.
using TAxisFlags = std::array<uint8_t, 4>;

// Looks a message up in the loaded language texts: (section, numeric key,
// built-in text) -> text. Returns the built-in text when nothing replaces it.
using TMessageLookup =
    std::function<std::string(const std::string& section, int key, const std::string& def)>;

class TVantikControl;  // the API object that owns a connection (api layer)
class TIFACE_GER;      // the transport contract (transport layer)

}  // namespace ortax
