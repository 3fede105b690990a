/*
 * Holds what the commands share around the update manager: building it from the options, reading
 * one product's state after a refresh, and reporting errors. The functions that can fail print the
 * reason themselves and then return null or an empty optional, so a caller has only to stop.
 */
#include "CliReport.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iostream>

#include "CliOutput.h"
#include "UpdateManager.h"
#include "settings/InstallerPublisher.h"
#include "settings/ReleaseKeys.h"
#include "settings/ResourcesHost.h"
#include "common/FileStream.h"
#include "common/PathText.h"

namespace Telvora {
namespace Cli {

void PrintError(const std::string& message)
{
    // One line, whatever the server's texts inside the message hold.
    std::cerr << "updatemanager-cli: " << Shown(message) << std::endl;
}

std::string UnsignedBuildLine()
{
    // The line brings its own newline, so a caller can print the result as it is and the empty
    // case leaves no blank line.
    return !Updater::SignedBuild() ? "unsigned build: releases are accepted without a signature\n" : "";
}

std::string DetailsHint() { return "(details in " + Utf8FromPath(UpdateManager::GetLogFolder()) + ")"; }

std::unique_ptr<UpdateManager::UpdateManager> MakeManager(const CliOptions& options)
{
    if (!options.scannerFile.empty()) {
        // The scanner only logs an unreadable file; on a command line it is an error.
        std::ifstream file;
        OpenInputFile(file, options.scannerFile);
        boost::system::error_code error;
        // Opening a directory for reading can succeed on Linux, so the stream's state alone is not
        // enough. With the error code argument a failed lookup gives false instead of throwing.
        if (!file || boost::filesystem::is_directory(PathFromUtf8(options.scannerFile), error)) {
            PrintError("cannot read the scanner definitions " + options.scannerFile);
            return nullptr;
        }
    }
    auto manager = std::make_unique<UpdateManager::UpdateManager>(options.scannerFile, Updater::ResourcesHost(),
                                                                  Updater::BuiltInReleaseKeys(),
                                                                  Updater::BuiltInRootKeys(),
                                                                  Updater::BuiltInRootThreshold());
    // Set before the manager is handed out, so no caller gets one without these two settings.
    manager->SetHttpsRequired(Updater::HttpsRequired());
    manager->SetInstallerPublisher(Updater::InstallerPublisher());
    return manager;
}

std::optional<UpdateManager::ProductSnapshot> DescribedProduct(const UpdateManager::UpdateManager& manager,
                                                               const std::string& sku)
{
    // One local set of snapshots serves every test below, so they all see the product in the same
    // state.
    const UpdateManager::UpdateManager::Snapshots products = manager.GetProducts();
    auto found = products.find(sku);
    // A staged release not yet offered: up to date for now, whatever is installed.
    if (found != products.end() && found->second.staged)
        return found->second;
    // A missing product and one without a latest version both count as not described.
    if (found == products.end() || found->second.latestVersion.empty()) {
        const UpdateManager::ReleaseCheck check = manager.GetReleaseCheck(sku);
        // The wait request is tested first, so it is the reason printed even when a release check
        // failed too.
        if (found != products.end() && !found->second.retryAfter.empty())
            PrintError(sku + ": the resources server asks not to be asked again before " + found->second.retryAfter +
                       " " + DetailsHint());
        else if (check != UpdateManager::ReleaseCheck::NotChecked && check != UpdateManager::ReleaseCheck::Passed)
            PrintError(sku + ": the release was refused (" + UpdateManager::ReleaseCheckName(check) + ") " +
                       DetailsHint());
        else
            PrintError(sku + ": no product information from " + Updater::ResourcesHost() + " " + DetailsHint());
        return std::nullopt;
    }
    // A product with a known version is returned even if the server also asked to wait.
    return found->second;
}

} // namespace Cli
} // namespace Telvora
