#pragma once
// What every command shares: the one-line error on standard error, the
// update manager built from the options, and the check that a refresh got an
// answer for a product.
#include <memory>
#include <optional>
#include <string>

#include "CliOptions.h"
#include "ProductSnapshot.h"
#include "UpdateManager.h"

namespace Telvora {
namespace Cli {

// "updatemanager-cli: <message>" on standard error.
void PrintError(const std::string& message);

// A build that trusts no release key takes any release its server announces;
// --version and status say so in this line. Empty in a build with keys.
std::string UnsignedBuildLine();

// "(details in <log folder>)", for the end of an error line.
std::string DetailsHint();

// The update manager on the resources host the application uses. Null (after
// printing why) when the scanner file is given but cannot be read.
std::unique_ptr<UpdateManager::UpdateManager> MakeManager(const CliOptions& options);

// A snapshot of the product after a refresh when the server described it;
// none (after printing why) when it did not.
std::optional<UpdateManager::ProductSnapshot> DescribedProduct(const UpdateManager::UpdateManager& manager,
                                                               const std::string& sku);

} // namespace Cli
} // namespace Telvora
