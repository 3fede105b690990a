// status and scan: refresh, then print each product's versions and status as
// an aligned table or as JSON.
#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include "CliOutput.h"
#include "CliReport.h"
#include "Commands.h"
#include "JsonText.h"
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
    JsonValue list = JsonValue::List();
    for (const Row& row : rows) {
        JsonValue item = JsonValue::Object();
        for (size_t c = 0; c < row.cells.size(); ++c)
            item.Add(names[c], JsonValue::Text(row.cells[c]));
        item.Add("signature", JsonValue::Text(SignatureMember(row.check)));
        if (row.staged)
            item.Add("rollout", JsonValue::Text(kStagedText));
        if (keys.shown)
            item.Add("release_key", JsonValue::Text(KeyCell(row)));
        list.Append(std::move(item));
    }
    JsonValue document = JsonValue::Object();
    document.Add("products", std::move(list));
    if (keys.shown && keys.version == 0) {
        document.Add("keys_document", JsonValue::Text("none"));
    } else if (keys.shown) {
        JsonValue kept = JsonValue::Object();
        kept.Add("version", JsonValue::Number(keys.version));
        kept.Add("expires", JsonValue::Text(keys.expires));
        document.Add("keys_document", std::move(kept));
    }
    if (!buildLine.empty())
        document.Add("build", JsonValue::Text("unsigned build"));
    // The writer escapes the controls below 0x20 but passes DEL, the C1
    // controls and bytes that are not UTF-8 through as they are.
    Out() << EscapeJsonControlCharacters(document.Write());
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
