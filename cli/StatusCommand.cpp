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

namespace Telvora {
namespace Cli {
namespace {

using Row = std::vector<std::string>;

// The last cell of a row is the release's signature check as the manager
// reports it ("verified", a failed check, or "" when none was made); the table
// and the JSON show it in words of their own.
Row RowOf(const UpdateManager::ProductSnapshot& product)
{
    return {product.sku,
            product.name,
            product.installedVersion,
            product.latestVersion,
            UpdateManager::StatusName(product.status),
            product.releaseCheck};
}

std::string SignedCell(const std::string& check)
{
    if (check.empty())
        return "no";
    return check == "verified" ? "yes" : "refused: " + check;
}

std::string SignatureMember(const std::string& check)
{
    if (check.empty())
        return "unsigned";
    return check == "verified" ? check : "refused: " + check;
}

void PrintTable(const std::vector<Row>& texts)
{
    std::vector<Row> rows;
    for (const Row& row : texts) {
        rows.emplace_back();
        for (size_t c = 0; c + 1 < row.size(); ++c)
            rows.back().push_back(Shown(row[c]));
        rows.back().push_back(SignedCell(row.back()));
    }
    const Row header = {"SKU", "NAME", "INSTALLED", "LATEST", "STATUS", "SIGNED"};
    std::vector<size_t> widths(header.size());
    for (size_t c = 0; c < header.size(); ++c) {
        widths[c] = header[c].size();
        for (const Row& row : rows)
            widths[c] = std::max(widths[c], row[c].size());
    }
    auto print = [&](const Row& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        Out() << line << "\n";
    };
    print(header);
    for (const Row& row : rows)
        print(row);
}

// {"products": [{"sku": ..., "name": ..., "installed": ..., "latest": ..., "status": ...,
//                "signature": "verified" | "unsigned" | "refused: <check>"}],
//  "build": "unsigned build"}  (the last member only in a build without keys)
void PrintJson(const std::vector<Row>& rows, const std::string& buildLine)
{
    const char* const names[] = {"sku", "name", "installed", "latest", "status"};
    boost::property_tree::ptree list;
    for (const Row& row : rows) {
        boost::property_tree::ptree item;
        for (size_t c = 0; c + 1 < row.size(); ++c)
            item.put(names[c], row[c]);
        item.put("signature", SignatureMember(row.back()));
        list.push_back({"", item});
    }
    boost::property_tree::ptree document;
    document.add_child("products", list);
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
void Print(const CliOptions& options, const std::vector<Row>& rows, const std::string& buildLine = "")
{
    if (options.json) {
        PrintJson(rows, buildLine);
    } else {
        PrintTable(rows);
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
            const std::string check = manager->GetReleaseCheck(sku);
            if (!check.empty() && check != "verified" && manager->GetProducts().count(sku) != 0)
                rows.push_back(RowOf(manager->GetProduct(sku)));
            continue;
        }
        rows.push_back(RowOf(*product));
    }
    Print(options, rows, UnsignedBuildLine());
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
