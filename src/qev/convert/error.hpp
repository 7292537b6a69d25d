// ConvertError: the error value of the conversions (JSON data export, JSON
// import, Markdown import).
#pragma once

#include <cstdint>
#include <string>

namespace qev::convert {

struct ConvertError {
    enum class Kind : std::uint8_t { Json, Markdown, Serialization };
    Kind kind;
    std::string message;

    // Each named constructor pairs its kind with the message moved in, so json("bad") holds kind
    // Json and message "bad".
    static ConvertError json(std::string m) { return {Kind::Json, std::move(m)}; }
    static ConvertError markdown(std::string m) { return {Kind::Markdown, std::move(m)}; }
    static ConvertError serialization(std::string m) { return {Kind::Serialization, std::move(m)}; }

    // The text shown puts a phrase for the kind before the message: markdown("x") gives "Markdown
    // conversion error: x".
    std::string display() const {
        switch (kind) {
            case Kind::Json: return "JSON conversion error: " + message;
            case Kind::Markdown: return "Markdown conversion error: " + message;
            case Kind::Serialization: return "Serialization error: " + message;
        }
        // Reached only for a kind value outside the three listed; the message stands bare.
        return message;
    }
};

}  // namespace qev::convert
