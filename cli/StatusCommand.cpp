// status and scan: refresh, then print each product's versions and status as
// an aligned table or as JSON.
#include <algorithm>
#include <sstream>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iostream>
#include <optional>
#include <vector>

#include "CliOutput.h"
#include "CliReport.h"
#include "Commands.h"
#include "ProductStatus.h"
#include "common/ControlCharacters.h"
#include "settings/ReleaseKeys.h"

namespace Telvora {
namespace Cli {
namespace {

using ReleaseCheck = UpdateManager::ReleaseCheck;

// A product's texts, and the release's signature check, which the table and
// the JSON show in words of their own.
struct Row
{
    std::vector<std::string> cells;
    ReleaseCheck check = ReleaseCheck::NotChecked;
    bool keyCurrent = false; // signed by a release key of the current keys document
    bool staged = false;     // a staged release not yet offered here
};

// What the STATUS column says of a staged release that this installation is
// not offered yet (the JSON keeps the status and adds "rollout").
const char* const kStagedText = "staged: not yet offered";

Row RowOf(const UpdateManager::ProductSnapshot& product)
{
    return {{product.sku, product.name, product.installedVersion, product.latestVersion,
             UpdateManager::StatusName(product.status)},
            product.releaseCheck,
            product.releaseKeyCurrent,
            product.staged};
}

// With root keys built in: the keys document the manager trusts (version 0:
// none), shown after the products.
struct KeysFacts
{
    bool shown = false;
    uint64_t version = 0;
    std::string expires;
};

KeysFacts KeysFactsOf(const UpdateManager::UpdateManager& manager)
{
    KeysFacts facts;
    facts.shown = !Updater::BuiltInRootKeys().empty();
    const UpdateManager::UpdateManager::Snapshots products = manager.GetProducts();
    if (!products.empty()) {
        facts.version = products.begin()->second.keysVersion;
        facts.expires = products.begin()->second.keysExpires;
    }
    return facts;
}

// The KEY column and the JSON "release_key": which kind of key the release passed with.
std::string KeyCell(const Row& row)
{
    if (row.check != ReleaseCheck::Passed)
        return "-";
    return row.keyCurrent ? "current" : "built-in";
}

std::string KeysLine(const KeysFacts& keys)
{
    if (!keys.shown)
        return "";
    if (keys.version == 0)
        return "keys document: none (only the built-in release keys are trusted)\n";
    return "keys document: version " + std::to_string(keys.version) + ", expires " + Shown(keys.expires) + "\n";
}

bool Refused(ReleaseCheck check)
{
    return check != ReleaseCheck::NotChecked && check != ReleaseCheck::Passed;
}

std::string SignedCell(ReleaseCheck check)
{
    if (check == ReleaseCheck::NotChecked)
        return "no";
    return check == ReleaseCheck::Passed ? "yes" : std::string("refused: ") + UpdateManager::ReleaseCheckName(check);
}

std::string SignatureMember(ReleaseCheck check)
{
    if (check == ReleaseCheck::NotChecked)
        return "unsigned";
    return check == ReleaseCheck::Passed ? "verified"
                                         : std::string("refused: ") + UpdateManager::ReleaseCheckName(check);
}

void PrintTable(const std::vector<Row>& products, const KeysFacts& keys)
{
    using Line = std::vector<std::string>;
    std::vector<Line> rows;
    for (const Row& product : products) {
        rows.emplace_back();
        for (const std::string& cell : product.cells)
            rows.back().push_back(Shown(cell));
        if (product.staged)
            rows.back()[4] = kStagedText;
        rows.back().push_back(SignedCell(product.check));
        if (keys.shown)
            rows.back().push_back(KeyCell(product));
    }
    Line header = {"SKU", "NAME", "INSTALLED", "LATEST", "STATUS", "SIGNED"};
    if (keys.shown)
        header.push_back("KEY");
    std::vector<size_t> widths(header.size());
    for (size_t c = 0; c < header.size(); ++c) {
        widths[c] = header[c].size();
        for (const Line& row : rows)
            widths[c] = std::max(widths[c], row[c].size());
    }
    auto print = [&](const Line& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        Out() << line << "\n";
    };
    print(header);
    for (const Line& row : rows)
        print(row);
    Out() << KeysLine(keys);
}

// {"products": [{"sku": ..., "name": ..., "installed": ..., "latest": ..., "status": ...,
//                "signature": "verified" | "unsigned" | "refused: <check>",
//                "rollout": "staged: not yet offered" (only then)}],
//  "build": "unsigned build"}  (the last member only in a build without keys)
// With root keys built in, each product also has "release_key": "current" |
// "built-in" | "-", and the document "keys_document": {"version": N,
// "expires": ...}, or "none".
void PrintJson(const std::vector<Row>& rows, const std::string& buildLine, const KeysFacts& keys)
{
    const char* const names[] = {"sku", "name", "installed", "latest", "status"};
    boost::property_tree::ptree list;
    for (const Row& row : rows) {
        boost::property_tree::ptree item;
        for (size_t c = 0; c < row.cells.size(); ++c)
            item.put(names[c], row.cells[c]);
        item.put("signature", SignatureMember(row.check));
        if (row.staged)
            item.put("rollout", kStagedText);
        if (keys.shown)
            item.put("release_key", KeyCell(row));
        list.push_back({"", item});
    }
    boost::property_tree::ptree document;
    document.add_child("products", list);
    if (keys.shown && keys.version == 0) {
        document.put("keys_document", "none");
    } else if (keys.shown) {
        document.put("keys_document.version", keys.version);
        document.put("keys_document.expires", keys.expires);
    }
    if (!buildLine.empty())
        document.put("build", "unsigned build");
    // The writer escapes the controls below 0x20 but passes DEL, the C1
    // controls and bytes that are not UTF-8 through as they are.
    std::ostringstream json;
    boost::property_tree::write_json(json, document, true);
    Out() << EscapeJsonControlCharacters(json.str());
}

// `buildLine`: UnsignedBuildLine() for status, which tells what kind of build
// answers; empty for scan.
void Print(const CliOptions& options, const std::vector<Row>& rows, const std::string& buildLine = "",
           const KeysFacts& keys = {})
{
    if (options.json) {
        PrintJson(rows, buildLine, keys);
    } else {
        PrintTable(rows, keys);
        Out() << buildLine;
    }
    Out().flush();
}

} // namespace

int RunStatus(const CliOptions& options)
{
    auto manager = MakeManager(options);
    if (!manager)
        return ExitFailure;
    manager->SetProducts({options.skus.begin(), options.skus.end()});
    int result = ExitSuccess;
    std::vector<Row> rows;
    for (const std::string& sku : options.skus) {
        manager->RefreshProduct(sku);
        const std::optional<UpdateManager::ProductSnapshot> product = DescribedProduct(*manager, sku);
        if (!product) {
            result = ExitFailure;
            // A refused release is still shown, with the check it failed.
            if (Refused(manager->GetReleaseCheck(sku)) && manager->GetProducts().count(sku) != 0)
                rows.push_back(RowOf(manager->GetProduct(sku)));
            continue;
        }
        rows.push_back(RowOf(*product));
    }
    Print(options, rows, UnsignedBuildLine(), KeysFactsOf(*manager));
    return result;
}

int RunScan(const CliOptions& options)
{
    auto manager = MakeManager(options);
    if (!manager)
        return ExitFailure;
    manager->RefreshAllProducts();
    std::vector<Row> rows;
    int result = ExitSuccess;
    for (const auto& [sku, product] : manager->GetProducts()) {
        if (product.latestVersion.empty()) {
            DescribedProduct(*manager, sku); // prints why
            result = ExitFailure;
        }
        rows.push_back(RowOf(product));
    }
    Print(options, rows);
    return result;
}

} // namespace Cli
} // namespace Telvora
