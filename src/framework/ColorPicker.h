#pragma once
// The platform's colour picker, modal, as the original's SelectColor: it starts on the given colour and
// answers whether the user confirmed one. Tests answer it through a responder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fw {

// color (0xRRGGBB) is the starting colour; on true it holds the colour chosen, on false it is unchanged.
bool SelectColor(uint32_t& color, const std::string& prompt);

struct ColorPickerRequest {
  uint32_t initial = 0;
  std::string prompt;
};
// Returns the colour to choose, or none to cancel. An empty responder restores the real picker.
using ColorPickerResponder = std::function<std::optional<uint32_t>(const ColorPickerRequest&)>;
void SetColorPickerResponder(ColorPickerResponder responder);

}  // namespace fw
