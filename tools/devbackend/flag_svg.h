#pragma once

#include <string>

namespace devbackend {

// A small SVG flag (viewBox 36 x 24) for the lower-case ISO country code `cc`: a simplified
// drawing for the countries of the demo catalogue, and for any other code a grey card with
// the code in capitals.
[[nodiscard]] std::string flagSvg(const std::string &cc);

} // namespace devbackend
