// Refreshing product information: installed versions from the scanner, latest
// releases from the resources server, merged into the product records.
#include "ManagerImpl.h"

#include "InstallerFileName.h"
#include "UpdateManagerLog.h"
#include "VersionNumber.h"
#include "common/PathText.h"
#include "common/KnownFolders.h"
#include "common/Timing.h"
#include "http/HttpClient.h"
#include "http/KeptAnswers.h"
#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"
#include "http/RetryAfter.h"
#include "rollout/Rollout.h"
#include "http/UrlRedaction.h"
#include "staging/StagingFolder.h"

#include "common/Text.h"

#include <boost/property_tree/ptree.hpp>
#include <chrono>

namespace Telvora {
namespace UpdateManager {

bool IsHttpsUrl(const std::string& url)
{
    return StartsWithNoCase(url, "https://");
}

void UpdateManager::Impl::RefreshProduct(const std::string& sku)
{
    InstalledVersions versions;
    const ScanResult found = scanner.Search(sku);
    if (!found.sku.empty())
        versions[found.sku] = found.version;
    else if (requestedSkus.count(sku) != 0)
        versions[sku] = NotInstalledVersion;
    ComputeStatus(ProcessProductInfo(versions));
}

void UpdateManager::Impl::RefreshAllProducts()
{
    UM_LOG(app, info) << "Create update manager data";
    InstalledVersions versions = scanner.CompleteScan();
    for (const std::string& sku : requestedSkus)
        versions.emplace(sku, NotInstalledVersion);
    Descriptions descriptions = ProcessProductInfo(versions);
    for (auto it = products.begin(); it != products.end();) {
        const ProductStatus status = it->second.installer.GetStatus();
        if (descriptions.count(it->first) != 0) {
            ++it;
        } else if (InstallPending(status) || InstallSubmitted(it->first)) {
            // The install thread holds this record's installer: it stays until
            // its result has been processed, also once the run has ended and
            // the status says so.
            UM_LOG(app, info) << "Keeping " << it->first << " while its installer is queued or running";
            ++it;
        } else {
            it = products.erase(it);
        }
    }
    ComputeStatus(std::move(descriptions));
}

void UpdateManager::Impl::SetInstalledVersion(const std::string& sku, const std::string& version)
{
    ComputeStatus(ProcessProductInfo(InstalledVersions{{sku, version}}));
}

namespace {

// A description of each product that holds only its installed version: what
// is known of it without the server.
std::map<std::string, ProductDescription> InstalledOnly(const std::map<std::string, std::string>& versions)
{
    std::map<std::string, ProductDescription> result;
    for (const auto& [sku, installed] : versions) {
        ProductDescription description;
        description.sku = sku;
        description.installedVersion = installed;
        result[sku] = description;
    }
    return result;
}

void LogUnusableAnswer(const std::string& sku, const char* why)
{
    UM_LOG(resources, warning) << "Could not get product information for " << sku << ": " << why;
}

// The answer's release as a description; false, with a warning, when the
// answer or its resource is not a usable one.
bool DescriptionOf(const std::string& sku, const std::string& installed, const boost::property_tree::ptree& tree,
                   ProductDescription& description)
{
    ResourcesResponse response(tree);
    if (!response.IsValid()) {
        LogUnusableAnswer(sku, "invalid resource data");
        return false;
    }
    if (!ProductDescriptionFactory().Create(sku, installed, response.GetResource(), description)) {
        LogUnusableAnswer(sku, "invalid description data");
        return false;
    }
    return true;
}

const char* const kInvalidResponse = "invalid response (no response or invalid json format)";

} // namespace

UpdateManager::Impl::Descriptions UpdateManager::Impl::ProcessProductInfo(const InstalledVersions& versions)
{
    CTiming timing("ProcessProductInfo", true);
    UM_LOG(resources, info) << "Getting descriptions for all products";
    for (const auto& entry : versions) {
        releaseChecks.erase(entry.first);
        listedKeyReleases.erase(entry.first);
        retryTimes.erase(entry.first);
        stagedSkus.erase(entry.first);
    }
    Descriptions result = InstalledOnly(versions);
    if (!queryServer)
        return result;
    if (httpsRequired && !IsHttpsUrl(resourcesHost)) {
        UM_LOG(resources, error) << "Refusing the resources host " << RedactUrl(resourcesHost)
                                 << ": HTTPS is required";
        return result;
    }
    HttpClient client;
    if (keysTrust.HasRoot())
        RefreshKeysDocument(client);
    for (const auto& [sku, installed] : versions) {
        if (!ReadRelease(client, sku, installed, result))
            break;
    }
    return result;
}

bool UpdateManager::Impl::ReadRelease(HttpClient& client, const std::string& sku, const std::string& installed,
                                      Descriptions& result)
{
    boost::property_tree::ptree tree;
    std::string text;
    bool reused = false;
    switch (FetchAnswer(client, sku, tree, text, reused)) {
    case AnswerFetch::Unreachable:
        return false;
    case AnswerFetch::Unusable:
        return true;
    case AnswerFetch::Fetched:
        break;
    }
    ProductDescription description;
    if (!DescriptionOf(sku, installed, tree, description) || !TakeRelease(sku, description)) {
        // Never asked for conditionally again: the next answer comes whole.
        keptAnswers.Forget(sku);
        return true;
    }
    if (!reused && !keptAnswers.Keep(sku, KeptAnswer{text, client.GetResponseValidators()}))
        keptAnswers.Forget(sku);
    if (!OfferedHere(sku, description)) {
        // Up to date for now: what is known is the installed version alone.
        stagedSkus.insert(sku);
        ProductDescription installedOnly = InstalledOnly({{sku, installed}}).at(sku);
        installedOnly.name = description.name;
        if (VersionNumber(installed) != 0)
            installedOnly.latestVersion = installed;
        description = installedOnly;
    }
    result[description.sku] = description;
    return true;
}

bool UpdateManager::Impl::OfferedHere(const std::string& sku, const ProductDescription& description)
{
    if (description.rolloutPercent.empty())
        return true;
    // TakeRelease refused any other form.
    const unsigned percent = ParseRolloutPercent(description.rolloutPercent).value_or(0);
    if (percent >= 100)
        return true;
    // Without a kept bucket this installation has no place in the share.
    const std::optional<uint64_t> bucket = rolloutBucket.Value();
    if (bucket && RolloutOffers(*bucket, percent))
        return true;
    UM_LOG(resources, info) << "Release " << description.latestVersion << " of " << sku << " is staged to " << percent
                            << "% of installations and not yet offered here: up to date for now";
    return false;
}

UpdateManager::Impl::AnswerFetch UpdateManager::Impl::FetchAnswer(HttpClient& client, const std::string& sku,
                                                                   boost::property_tree::ptree& tree,
                                                                   std::string& text, bool& reused)
{
    const std::string url = resourcesHost + ResourcesPath(sku, "windows", "latest");
    const std::optional<KeptAnswer> kept = keptAnswers.Load(sku);
    client.SetValidators(kept ? kept->validators : HttpValidators());
    bool answered = false;
    try {
        answered = client.GetText(url, text);
    } catch (const std::exception&) {
        // A URL the parser refuses (a SKU with a malformed percent sequence,
        // say) is a bad answer for this SKU only.
        LogUnusableAnswer(sku, kInvalidResponse);
        return AnswerFetch::Unusable;
    }
    if (!answered && client.IsNotModified() && kept) {
        // The server's word that the kept answer is current: it is checked
        // again below as if it had just arrived.
        UM_LOG(resources, info) << "The answer for " << sku << " has not changed since it was kept";
        text = kept->text;
        reused = answered = true;
    }
    if (!answered) {
        if (const auto until = client.GetRetryAfter()) {
            // The server's wish (or its failures) holds every request to it
            // until then; the client logged the time.
            retryTimes[sku] = RetryTimeText(*until);
            return AnswerFetch::Unreachable;
        }
        if (client.GetTransferStatus() == TransferStatus::ConnectionFailed) {
            UM_LOG(resources, error) << "Could not connect to resources server.";
            return AnswerFetch::Unreachable;
        }
        LogUnusableAnswer(sku, kInvalidResponse);
        return AnswerFetch::Unusable;
    }
    if (!ParseJsonAnswer(text, tree)) {
        keptAnswers.Forget(sku);
        LogUnusableAnswer(sku, kInvalidResponse);
        return AnswerFetch::Unusable;
    }
    return AnswerFetch::Fetched;
}

bool UpdateManager::Impl::TakeRelease(const std::string& sku, const ProductDescription& description)
{
    // A refused release leaves the SKU without server information, as a bad
    // answer does.
    const ReleaseVerdict verdict = CheckRelease(description);
    if (httpsRequired && !IsHttpsUrl(description.url)) {
        UM_LOG(resources, error) << "Refusing the release of " << sku
                                 << ": its installer URL is not HTTPS: " << RedactUrl(description.url);
        return false;
    }
    if (!verdict.Passed()) {
        RefuseRelease<resources>(sku, verdict);
        return false;
    }
    if (!description.rolloutPercent.empty() && !ParseRolloutPercent(description.rolloutPercent)) {
        // Signed records never get here with one: the signed text refuses it.
        UM_LOG(resources, error) << "Refusing the release of " << sku
                                 << ": its rollout_percent is not a whole number from 0 to 100";
        return false;
    }
    if (verifier.HasKeys())
        releaseChecks[sku] = verdict.check;
    if (verdict.listedKey)
        listedKeyReleases.insert(sku);
    return true;
}

ReleaseVerdict UpdateManager::Impl::CheckRelease(const ProductDescription& description) const
{
    if (!verifier.HasKeys()) {
        ReleaseVerdict unchecked;
        unchecked.check = ReleaseCheck::Passed;
        return unchecked;
    }
    const auto now = std::chrono::system_clock::now();
    return verifier.Verify(SignedReleaseOf(description), now, keysTrust.CurrentReleaseKeys(now),
                           keysTrust.RevokedReleaseKeys());
}

ReleaseCheck UpdateManager::Impl::GetReleaseCheck(const std::string& sku) const
{
    const auto found = releaseChecks.find(sku);
    return found == releaseChecks.end() ? ReleaseCheck::NotChecked : found->second;
}

std::string UpdateManager::Impl::SignedSha256(const ProductDescription& description) const
{
    return verifier.HasKeys() ? description.sha256 : std::string();
}

void UpdateManager::Impl::ComputeStatus(Descriptions descriptions)
{
    for (const auto& [sku, description] : descriptions) {
        CTiming timing("Compute status " + sku, true);
        auto found = products.find(sku);
        if (found == products.end()) {
            const boost::filesystem::path path = InstallerPathFor(sku, description.url);
            ProductInfo record(description);
            record.installer =
                Installer(description.url, path, ProductStatus::Unknown, description.installedVersion, description.latestVersion);
            record.installer.SetExpected(description.checksum, description.size, SignedSha256(description));
            if (record.installer.GetStatus() == ProductStatus::UpdateNeeded && !IsPlatformSupported(record))
                record.installer.SetStatus(ProductStatus::UnsupportedPlatform);
            if (stagedSkus.count(sku) != 0)
                record.installer.SetStatus(ProductStatus::UpToDate);
            products.emplace(sku, std::move(record));
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
        } else {
            ProductInfo& record = found->second;
            record = description;
            const ProductStatus status = record.installer.GetStatus();
            if (InstallPending(status)) {
                // The install thread reads this record's installer meanwhile; it is
                // brought up to date once the installation has been processed,
                // which refreshes the product again.
                continue;
            }
            if (record.installer.GetUrl() != description.url && status != ProductStatus::DownloadInProgress &&
                status != ProductStatus::DownloadPaused)
                record.installer.SetUrlAndPath(description.url, InstallerPathFor(sku, description.url));
            // What the server announces for the installer's own URL; an installer
            // being run keeps its values (the install thread reads them).
            if (record.installer.GetUrl() == description.url && status != ProductStatus::InstallInProgress)
                record.installer.SetExpected(description.checksum, description.size, SignedSha256(description));
            record.installer.UpdateStatus(record.installedVersion, record.latestVersion);
            if (record.installer.GetStatus() == ProductStatus::UpdateNeeded && !IsPlatformSupported(record))
                record.installer.SetStatus(ProductStatus::UnsupportedPlatform);
            // Not while a download runs: the downloader owns its files and
            // its end decides the status.
            if (stagedSkus.count(sku) != 0 && record.installer.GetStatus() != ProductStatus::DownloadInProgress)
                record.installer.SetStatus(ProductStatus::UpToDate);
        }
    }
    DumpProducts();
    EventSource<ProductListChangedEvent>::Notify(ProductListChangedEvent{});
}

boost::filesystem::path InstallerPathFor(const std::string& sku, const std::string& url)
{
    const std::string name = InstallerFileNameOf(url);
    if (!IsPlainFileName(name))
        return {};
    OwnFolder folder;
    if (!StagingFolderOf(sku, folder))
        return PathFromUtf8(name); // refused when a download is asked for: no folder to put it in
    return PathFromUtf8(folder.Path()) / name;
}

} // namespace UpdateManager
} // namespace Telvora
