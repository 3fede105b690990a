/*
 * Turns a tree of JSON values into indented text. Add and Append build the tree by moving values
 * into an object or a list, and Write walks it from the root, with WriteTo calling itself one
 * level deeper for each nested value. Members are kept in a vector, so the output follows the
 * order of the Add calls.
 */
#include "JsonText.h"

#include <cstdio>

namespace Telvora::Cli {
namespace {

// A JSON string: quotes, backslashes, "/" and the controls below 0x20
// escaped; every other byte as it is (the caller escapes what a terminal must
// not see).
void WriteString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

} // namespace

JsonValue& JsonValue::Add(const std::string& name, JsonValue member)
{
    // Throws std::bad_variant_access unless this value is an object. A name added twice is written
    // twice.
    std::get<Members>(value).emplace_back(name, std::move(member));
    return *this;
}

JsonValue& JsonValue::Append(JsonValue item)
{
    std::get<Items>(value).push_back(std::move(item));
    return *this;
}

std::string JsonValue::Write() const
{
    std::string out;
    WriteTo(out, 0);
    out += '\n';
    return out;
}

// Writes no indent before the value itself, because its first line continues what the caller has
// begun. Only the closing bracket is indented to this depth.
void JsonValue::WriteTo(std::string& out, int depth) const
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        WriteString(out, *text);
    } else if (const auto* number = std::get_if<uint64_t>(&value)) {
        out += std::to_string(*number);
    } else if (const auto* members = std::get_if<Members>(&value)) {
        if (members->empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (size_t i = 0; i < members->size(); ++i) {
            Indent(out, depth + 1);
            WriteString(out, (*members)[i].first);
            out += ": ";
            (*members)[i].second.WriteTo(out, depth + 1);
            out += i + 1 < members->size() ? ",\n" : "\n";
        }
        Indent(out, depth);
        out += '}';
    } else {
        const Items& items = std::get<Items>(value);
        if (items.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < items.size(); ++i) {
            Indent(out, depth + 1);
            items[i].WriteTo(out, depth + 1);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        Indent(out, depth);
        out += ']';
    }
}

} // namespace Telvora::Cli
