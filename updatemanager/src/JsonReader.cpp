/*
 * Checks a JSON text's size and bracket depth before Boost's parser runs, then parses it into a
 * property tree. A file is read into memory and takes the same route as a text, so both meet the
 * same limits. The last functions work on the finished tree, where a node with children is refused
 * as a text.
 */
#include "JsonReader.h"

#include <boost/property_tree/json_parser.hpp>
#include <fstream>
#include <sstream>
#include "common/FileStream.h"
#include "common/PathText.h"

namespace Telvora {
namespace UpdateManager {

namespace pt = boost::property_tree;

size_t JsonNestingDepth(const std::string& text, size_t limit)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside a string are plain text: {"a":"[["} has depth 1.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                // One level past the limit is all the caller needs: with 128, the scan ends at the
                // 129th open level and returns 129.
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closing bracket is the parser's error to report; it must
            // not let a later run of opening ones count for less.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

void ReadJsonText(const std::string& text, pt::ptree& tree, size_t maxSize, const std::string& name)
{
    if (text.size() > maxSize)
        throw pt::json_parser_error("document larger than " + std::to_string(maxSize) + " bytes", name, 0);
    if (JsonNestingDepth(text) > kMaxJsonDepth)
        throw pt::json_parser_error("document nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                                    name, 0);
    std::istringstream stream(text);
    try {
        pt::read_json(stream, tree);
    } catch (const pt::json_parser_error& error) {
        // Reported under the document's name, as the parser does for a file.
        throw pt::json_parser_error(error.message(), name, error.line());
    }
}

void ReadJsonFile(const boost::filesystem::path& path, pt::ptree& tree, size_t maxSize)
{
    std::ifstream file;
    OpenInputFile(file, Utf8FromPath(path), std::ios::in | std::ios::binary);
    if (!file)
        throw pt::json_parser_error("cannot open file", Utf8FromPath(path), 0);
    // One byte more than allowed tells a file that is too large from one that fits.
    std::string text(maxSize + 1, '\0');
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
    // badbit counts as a failed read.
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (file.bad())
        throw pt::json_parser_error("cannot open file", Utf8FromPath(path), 0);
    // Drops the unread zero bytes. A file over the limit still has maxSize + 1 bytes here, so
    // ReadJsonText refuses it by its size.
    text.resize(static_cast<size_t>(file.gcount()));
    ReadJsonText(text, tree, maxSize, Utf8FromPath(path));
}

std::string TextAt(const pt::ptree& tree, const std::string& path)
{
    const pt::ptree& node = tree.get_child(path);
    if (!IsScalar(node))
        throw pt::ptree_bad_data("value of \"" + path + "\" is not a text", path);
    return node.data();
}

boost::optional<std::string> OptionalTextAt(const pt::ptree& tree, const std::string& path)
{
    const boost::optional<const pt::ptree&> node = tree.get_child_optional(path);
    if (!node)
        return boost::none;
    if (!IsScalar(*node))
        throw pt::ptree_bad_data("value of \"" + path + "\" is not a text", path);
    return node->data();
}

bool IsArray(const pt::ptree& node)
{
    // The tree keeps array elements as children with empty names, so ["a"] passes and {"x":1} does
    // not.
    for (const pt::ptree::value_type& child : node) {
        if (!child.first.empty())
            return false;
    }
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
