#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace engine {

// What a parser answers: the value, or a plain-language reason why there is
// none. Parsers never substitute a default for input they cannot read.
template<typename T>
struct ParseResult {
    std::optional<T> value;
    QString error;

    [[nodiscard]] bool ok() const { return value.has_value(); }

    [[nodiscard]] static ParseResult success(T parsed) { return ParseResult{std::move(parsed), {}}; }
    [[nodiscard]] static ParseResult failure(QString reason) { return ParseResult{std::nullopt, std::move(reason)}; }
};

} // namespace engine
