#pragma once
// The JSON documents the command line prints, written with their types: texts
// as strings, counts as numbers, an empty list as [] (a property tree would
// write every value as a string and an empty list as "").

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Telvora::Cli {

class JsonValue
{
public:
    static JsonValue Text(std::string text) { return JsonValue(Kind{std::move(text)}); }
    static JsonValue Number(uint64_t number) { return JsonValue(Kind{number}); }
    static JsonValue Object() { return JsonValue(Kind{Members{}}); }
    static JsonValue List() { return JsonValue(Kind{Items{}}); }

    // Adds a member to an object, in the order given; returns the object.
    JsonValue& Add(const std::string& name, JsonValue value);
    // Adds an item to a list; returns the list.
    JsonValue& Append(JsonValue value);

    // The document, indented by four spaces a level.
    std::string Write() const;

private:
    using Members = std::vector<std::pair<std::string, JsonValue>>;
    using Items = std::vector<JsonValue>;
    using Kind = std::variant<std::string, uint64_t, Members, Items>;

    explicit JsonValue(Kind value) : value(std::move(value)) {}
    void WriteTo(std::string& out, int depth) const;

    Kind value;
};

} // namespace Telvora::Cli
