#pragma once
// The one way this library reads JSON from outside (the resources server's
// answers, confirm files, scanner definitions): bounded in size and in nesting
// before Boost.PropertyTree's reader, which is recursive, sees the text, and
// with member reads that refuse a value of the wrong kind.
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string>

namespace Telvora {
namespace UpdateManager {

// Deepest nesting of arrays and objects accepted. Every document this library
// reads nests a few levels; the parser and the tree's copy and destruction
// recurse once per level, so a limit keeps hostile input off the stack.
constexpr size_t kMaxJsonDepth = 128;

// Largest documents accepted, in bytes.
constexpr size_t kMaxResourcesJsonSize = 1024 * 1024; // a resources server's answer
constexpr size_t kMaxConfirmFileSize = 64 * 1024;     // a confirm file (some 80 bytes when we write it)
constexpr size_t kMaxScannerFileSize = 1024 * 1024;   // a scanner definition file

// The deepest nesting of arrays and objects in `text`, counting brackets
// outside strings (escaped quotes inside strings do not end them). Stops
// counting once the depth passes `limit`.
size_t JsonNestingDepth(const std::string& text, size_t limit = kMaxJsonDepth);

// Parses `text` into `tree`. Throws boost::property_tree::json_parser_error
// (with `name` as its file name) for a document that is not JSON, is longer
// than `maxSize` bytes or nests deeper than kMaxJsonDepth.
void ReadJsonText(const std::string& text, boost::property_tree::ptree& tree, size_t maxSize,
                  const std::string& name = std::string());

// Reads the file at `path` whole and parses it as ReadJsonText does; a file
// that cannot be opened or read gives the parser's "cannot open file" error.
void ReadJsonFile(const boost::filesystem::path& path, boost::property_tree::ptree& tree, size_t maxSize);

// The text of the member at `path` (dot-separated). Throws ptree_bad_path when
// it is missing and ptree_bad_data when it holds an object or array with
// members instead of a text or number. (The tree does not tell an empty object
// or array from an empty text: those read as "".)
std::string TextAt(const boost::property_tree::ptree& tree, const std::string& path);

// As TextAt, but none when the member is missing.
boost::optional<std::string> OptionalTextAt(const boost::property_tree::ptree& tree, const std::string& path);

// Whether the node holds a plain value: no members.
inline bool IsScalar(const boost::property_tree::ptree& node) { return node.empty(); }

// Whether the node can be an array: none of its children has a name. (An
// empty object or text also passes; the tree does not keep the difference.)
bool IsArray(const boost::property_tree::ptree& node);

} // namespace UpdateManager
} // namespace Telvora
