// Commands (launch, stop, install, discard) and the periodic step that turns
// the workers' results into statuses.
#include "ManagerImpl.h"

#include "UpdateManagerLog.h"
#include "common/PrivateFolder.h"
#include "common/PathText.h"
#include "common/RemoveFile.h"
#include "common/SharingRetry.h"
#include "common/Singleton.h"
#include "download/DownloaderBackgrounder.h"
#include "http/UrlRedaction.h"
#include "install/InstallThread.h"
#include "staging/StagingFolder.h"

#include <boost/filesystem/operations.hpp>

namespace Telvora {
namespace UpdateManager {

namespace fs = boost::filesystem;

namespace {

// The job for the product's downloader: its installer's URL and file, what the
// release announced, and how much is already on disk.
DownloaderBackgrounder::Data DownloadRequest(const ProductInfo& product, const std::string& signedSha256,
                                             const SlowDownloadLimit& slowLimit)
{
    DownloaderBackgrounder::Data data;
    data.url = product.installer.GetUrl();
    data.outputFile = Utf8FromPath(product.installer.GetInstallerPath());
    data.expectedChecksum = product.checksum;
    data.expectedSize = static_cast<int64_t>(product.size);
    data.downloadedSize = product.installer.GetDownloadedSize();
    // Empty when no release keys are built in (SignedSha256): the digest is passed on only where a
    // signature can vouch for it.
    data.expectedSha256 = signedSha256;
    data.slowLimit = slowLimit;
    return data;
}

} // namespace

// True means that the downloader was launched. The tests run in this order for a reason: a pending
// install is ruled out before anything is discarded, and the status is judged after the discard,
// because discarding recomputes it.
bool UpdateManager::Impl::LaunchDownload(const std::string& sku, bool force)
{
    auto found = products.find(sku);
    if (found == products.end()) {
        UM_LOG(download, error) << "Could not find product info for " << sku << " while launching download";
        return false;
    }
    ProductInfo& product = found->second;
    if (InstallPending(product.installer.GetStatus())) {
        UM_LOG(download, warning) << "Attempt to launch download for " << product.name << " (" << sku
                                  << ") while its installer is queued or running";
        return false;
    }
    // A failed or forced download starts from nothing: the old files go first. The result is not
    // looked at here; when a file cannot be removed, the status stays as it was and the test below
    // decides on that.
    if (product.installer.GetStatus() == ProductStatus::DownloadFailed || force)
        DiscardInstaller(sku);
    const ProductStatus status = product.installer.GetStatus();
    // Example: a product that is UpToDate is turned away with a warning, but with force it goes
    // on. DownloadFailed is in the list because a discard that could not remove a file leaves that
    // status in place.
    if (!force && status != ProductStatus::UpdateNeeded && status != ProductStatus::DownloadPaused && status != ProductStatus::DownloadFailed) {
        UM_LOG(download, warning) << "Attempt to launch download for " << product.name << " (" << sku
                                  << ") but status is " << StatusName(status);
        return false;
    }
    // The file name comes from the server: a name that is not a plain file
    // name never chooses where a file is written.
    const fs::path path = product.installer.GetInstallerPath();
    // InstallerPathFor gives an empty path for such a name. A plain name without a staging folder
    // is not empty and passes here; DownloadFolderReady refuses that one.
    if (path.empty()) {
        UM_LOG(download, error) << "Refusing to download " << product.name << " (" << sku
                                << "): the installer URL does not end in a plain file name: "
                                << RedactUrl(product.installer.GetUrl());
        product.installer.SetStatus(ProductStatus::DownloadFailed);
        return false;
    }
    if (!product.downloader) {
        UM_LOG(download, error) << "No downloader for " << product.name << " (" << sku << ")";
        return false;
    }
    // StartDownload makes the remaining checks and sets the status, for success and for refusal.
    return StartDownload(sku, product, true);
}

// Stores the failed check, so that GetReleaseCheck can tell why the release was refused, and logs
// it on the channel of the step that refused it. UM_LOG cannot be used here: it puts the namespace
// in front of the channel's name, which does not work for a template parameter.
template <class Channel>
void UpdateManager::Impl::RefuseRelease(const std::string& sku, const ReleaseVerdict& verdict)
{
    releaseChecks[sku] = verdict.check;
    BOOST_LOG_SEV(ChannelLog<Channel>(), boost::log::trivial::error)
        << "Refusing the release of " << sku << ": " << verdict.Message();
}

// The template is defined in this file, but UpdateManagerRefresh.cpp calls it too. A channel used
// from another file needs its own line here, or the program does not link.
template void UpdateManager::Impl::RefuseRelease<download>(const std::string&, const ReleaseVerdict&);
template void UpdateManager::Impl::RefuseRelease<resources>(const std::string&, const ReleaseVerdict&);
template void UpdateManager::Impl::RefuseRelease<install>(const std::string&, const ReleaseVerdict&);

// The last gate before the network, shared by LaunchDownload and LaunchPendingDownloads. Both have
// made sure that product.downloader is set, which the launch below needs. Every refusal ends in
// DownloadFailed, a status LaunchPendingDownloads does not pick up, so a refused product is not
// tried again on its next call.
bool UpdateManager::Impl::StartDownload(const std::string& sku, ProductInfo& product, bool announce)
{
    // TakeRelease tested the URL of the announced release, but the installer may still hold an
    // earlier one: ComputeStatus does not change it while a download runs or is paused.
    if (httpsRequired && !IsHttpsUrl(product.installer.GetUrl())) {
        UM_LOG(download, error) << "Refusing to download " << product.name << " (" << sku
                                << "): the installer URL is not HTTPS: " << RedactUrl(product.installer.GetUrl());
        product.installer.SetStatus(ProductStatus::DownloadFailed);
        return false;
    }
    // The release was checked when it was read; it may have expired since.
    const ReleaseVerdict verdict = CheckRelease(product);
    if (!verdict.Passed()) {
        RefuseRelease<download>(sku, verdict);
        product.installer.SetStatus(ProductStatus::DownloadFailed);
        return false;
    }
    if (!DownloadFolderReady(sku, product))
        return false;
    if (announce)
        UM_LOG(download, info) << "Launch download for " << product.name << " (" << sku << ")";
    // The status follows the launch: from DownloadInProgress on, UpdateProduct asks the downloader
    // for its state at each step.
    product.downloader->Launch(DownloadRequest(product, SignedSha256(product), slowDownloadLimit));
    product.installer.SetStatus(ProductStatus::DownloadInProgress);
    return true;
}

// Compares the installer's folder with the product's staging folder, then has MakePrivateFolder
// prepare it. Only FolderState::Ready lets the download go on; the other outcomes are logged and
// end in DownloadFailed.
bool UpdateManager::Impl::DownloadFolderReady(const std::string& sku, ProductInfo& product)
{
    // Without a staging folder the path is a bare file name: it would be
    // written wherever the process happens to run.
    OwnFolder staging;
    const fs::path folder = product.installer.GetInstallerPath().parent_path();
    // The order matters: staging is filled in by StagingFolderOf, so its path is read only after
    // that call has succeeded. A bare "setup.exe" has an empty parent path and fails the
    // comparison.
    if (!StagingFolderOf(sku, staging) || folder != PathFromUtf8(staging.Path())) {
        UM_LOG(download, error) << "Refusing to download " << product.name << " (" << sku
                                << "): the Downloads folder cannot be found";
        product.installer.SetStatus(ProductStatus::DownloadFailed);
        return false;
    }
    std::string problem;
    switch (MakePrivateFolder(staging, problem)) {
    case FolderState::Ready:
        return true;
    case FolderState::NotOurs:
        UM_LOG(download, error) << "Refusing to download " << product.name << " (" << sku
                                << "): its folder is not the updater's own: " << problem;
        break;
    case FolderState::Missing:
    case FolderState::Failed:
        UM_LOG(download, error) << "Refusing to download " << product.name << " (" << sku
                                << "): the Downloads folder " << QuotedPath(folder) << " cannot be created ("
                                << problem << ")";
        break;
    }
    // Reached from each case but Ready, which has returned above.
    product.installer.SetStatus(ProductStatus::DownloadFailed);
    return false;
}

// Run just before an installer is submitted. Unlike DownloadFolderReady it does not create a
// folder, since an installer that is to run must already be in it, and it leaves the status alone:
// UpdateProduct turns a false into Error.
bool UpdateManager::Impl::InstallFolderReady(const std::string& sku, const ProductInfo& product)
{
    const fs::path path = product.installer.GetInstallerPath();
    OwnFolder staging;
    std::string problem;
    if (!StagingFolderOf(sku, staging) || path.parent_path() != PathFromUtf8(staging.Path())) {
        problem = "it is not in the product's staging folder";
    } else {
        // Each way to fail leaves its reason in problem for the one log line below. For a missing
        // folder the text is made here; in the other cases it is what the called function wrote.
        // Ready alone is not enough: ClearStagingFolder must succeed as well, and it is given the
        // two files that the install still needs.
        const FolderState state = CheckPrivateFolder(staging, problem);
        if (state == FolderState::Missing)
            problem = QuotedPath(staging.Path()) + " is missing";
        else if (state == FolderState::Ready &&
                 ClearStagingFolder(path.parent_path(), {path, product.installer.GetConfirmFilePath()}, problem))
            return true;
    }
    UM_LOG(install, error) << "Refusing to run the installer of " << product.name << " (" << sku
                           << ") " << QuotedPath(path) << ": " << problem;
    return false;
}

// False means an unknown SKU and nothing else: a product without a downloader, or with none
// running, still gives true. The status is not changed here. The next Update sees the Stopped
// state and turns it into DownloadPaused.
bool UpdateManager::Impl::StopDownload(const std::string& sku, bool wait)
{
    auto found = products.find(sku);
    if (found == products.end()) {
        UM_LOG(download, error) << "Could not find product info for " << sku << " while stopping download";
        return false;
    }
    ProductInfo& product = found->second;
    UM_LOG(download, info) << "Stop download for " << product.name << " (" << sku << ")";
    if (product.downloader)
        product.downloader->Stop(wait);
    return true;
}

// Only marks the product. The next Update finds InstallerStart, checks the folder and submits the
// job, so true means that the request was accepted, not that the installer has run.
bool UpdateManager::Impl::LaunchInstall(const std::string& sku, bool silent)
{
    auto found = products.find(sku);
    if (found == products.end()) {
        UM_LOG(download, error) << "Could not find product info for " << sku << " while launching install";
        return false;
    }
    ProductInfo& product = found->second;
    if (InstallPending(product.installer.GetStatus())) {
        UM_LOG(download, warning) << "Attempt to launch installer for " << product.name << " (" << sku
                                  << ") but it is already queued or running.";
        return false;
    }
    // Also turns away a product whose download is still running or was never made:
    // InstallerAvailable is set once the confirm file has been written.
    if (product.installer.GetStatus() != ProductStatus::InstallerAvailable) {
        UM_LOG(download, warning) << "Attempt to launch installer for " << product.name << " (" << sku
                                  << ") but installer is not available.";
        return false;
    }
    UM_LOG(download, info) << "Launch installer for " << product.name << " (" << sku << ")";
    // The rest of the job is built when it is submitted, the same way for
    // every way an install starts (SubmitInstall).
    product.installer.SetSilent(silent);
    // Set last, because this status is what makes UpdateProduct submit the job, and by then the
    // silent flag must be in place.
    product.installer.SetStatus(ProductStatus::InstallerStart);
    return true;
}

// Stops the download, removes the installer and its confirm file, and recomputes the status. True
// means that neither file is in the way any more; on false the status has not been recomputed.
bool UpdateManager::Impl::DiscardInstaller(const std::string& sku)
{
    // Waits for the download to stop before touching the files, because the downloader owns them
    // while it runs.
    if (!StopDownload(sku, true))
        return false;
    // StopDownload gave true, so the SKU is in products and this lookup cannot miss.
    ProductInfo& product = products.find(sku)->second;
    // The install thread uses the installer file from the moment the job is queued, so the file
    // must stay until the run's result is in.
    if (InstallPending(product.installer.GetStatus())) {
        UM_LOG(install, warning) << "Not discarding the installer of " << product.name << " (" << sku
                                 << "): it is queued or running";
        return false;
    }
    try {
        const fs::path path = product.installer.GetInstallerPath();
        // An empty path means that no file was ever written for this product; the status is still
        // recomputed below.
        if (!path.empty()) {
            // Another program may hold either file for a while (a virus scanner
            // checking an installer that just ran): waited for, then named.
            for (const fs::path& file : {path, product.installer.GetConfirmFilePath()}) {
                std::string problem;
                if (!RemoveFile(file, problem)) {
                    UM_LOG(install, error) << "Could not discard the installer of " << product.name << " (" << sku
                                           << "): " << QuotedPath(file) << " cannot be removed (" << problem << ")";
                    // The first file that cannot be removed ends the discard, and the caller finds
                    // the old status unchanged.
                    return false;
                }
            }
        }
        // With the files gone, a status such as DownloadFailed no longer fits; the versions decide
        // it afresh.
        product.installer.UpdateStatus(product.installedVersion, product.latestVersion);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Moves each waiting product on by one step: a needed or paused download is started, a finished
// one is marked for installation. DownloadFailed is left out on purpose of the test, so a failed
// product needs a LaunchDownload of its own.
void UpdateManager::Impl::LaunchPendingDownloads()
{
    for (auto& [sku, product] : products) {
        const ProductStatus status = product.installer.GetStatus();
        if ((status == ProductStatus::UpdateNeeded || status == ProductStatus::DownloadPaused) && product.downloader &&
            !product.installer.GetInstallerPath().empty()) {
            // The result is not used: a refusal is recorded in the product's own status and must
            // not keep the others from starting.
            StartDownload(sku, product, false);
        } else if (status == ProductStatus::InstallerAvailable) {
            // The silent flag is not touched here, so the job runs with the value the installer
            // already holds.
            product.installer.SetStatus(ProductStatus::InstallerStart);
        }
    }
}

// Asks the downloader and not the status, because the status lags behind: it stays
// DownloadInProgress after the worker has ended, until the next Update.
bool UpdateManager::Impl::IsDownloading(const std::string& sku)
{
    auto found = products.find(sku);
    if (found == products.end() || !found->second.downloader)
        return false;
    return found->second.downloader->GetDownloadState() == DownloadState::Downloading;
}

// The loop holds references into products while it runs. RefreshProduct, reached through
// OnDownloadState, changes or adds records but erases none. RefreshAllProducts does erase, so it
// must not be called from inside this loop, nor by a listener that the loop notifies.
void UpdateManager::Impl::Update()
{
    for (auto& [sku, product] : products)
        UpdateProduct(sku, product);
}

// One step of a product's life: the status picks the work, the work may set a new status, and a
// difference between the two is logged and announced at the end.
void UpdateManager::Impl::UpdateProduct(const std::string& sku, ProductInfo& product)
{
    // A run that has ended shows in the status at once; its result is
    // processed (and the product refreshed) by ProcessInstallResults.
    if (product.installer.GetStatus() == ProductStatus::InstallInProgress)
        TakeInstallOutcome(sku, product);
    // Read after the install outcome was taken, so a change from InstallInProgress to
    // InstallComplete made just above does not count as a change below. That is why the
    // InstallComplete case sends its own event.
    const ProductStatus old = product.installer.GetStatus();
    switch (old) {
    case ProductStatus::DownloadInProgress: {
        if (!product.downloader)
            return;
        const int state = static_cast<int>(product.downloader->GetDownloadState());
        // States above 5 leave the product as it is. Example: 3 goes on to OnDownloadState and
        // pauses the product, while 6 returns here with the status still DownloadInProgress.
        if (state > 5)
            return;
        OnDownloadState(sku, product, state);
        break;
    }
    case ProductStatus::DownloadPaused:
    case ProductStatus::InstallerAvailable:
        // Recomputed at every step, so that a paused or finished download does not keep a status
        // that no longer holds.
        product.installer.UpdateStatus(product.installedVersion, product.latestVersion);
        break;
    case ProductStatus::InstallerStart:
        // The folder is checked before the job is queued. Either refusal must leave
        // InstallerStart, or the next step would try the same install again.
        if (!InstallFolderReady(sku, product)) {
            product.installer.SetStatus(ProductStatus::Error);
            break;
        }
        // When the queue is full, SubmitInstall has already set InstallInProgress; Error replaces
        // it, since no result will ever arrive for that job.
        if (!SubmitInstall(sku, product))
            product.installer.SetStatus(ProductStatus::Error);
        break;
    case ProductStatus::InstallComplete:
        // Runs at each step until ProcessInstallResults has refreshed the product.
        // RecordInstalledVersion copes with the repetition by remembering what it has written.
        RecordInstalledVersion(sku, product);
        EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
        break;
    case ProductStatus::Unknown:
    case ProductStatus::UpToDate:
    case ProductStatus::UpdateNeeded:
    case ProductStatus::DownloadFailed:
    case ProductStatus::InstallInProgress:
    case ProductStatus::Error:
        break;
    default: // ProductStatus::UnsupportedPlatform and values outside the enumeration
        return;
    }
    // Equal values mean no transition, so a download that is merely going on adds no log line and
    // no ProductChangedEvent.
    const ProductStatus now = product.installer.GetStatus();
    if (now != old) {
        UM_LOG(app, info) << "State for product " << product.name << " (sku=" << sku << ")"
                          << " switch from " << StatusName(old) << " to " << StatusName(now);
        EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
    }
}

// Turns what the downloader reports into the product's status and progress events. UpdateProduct
// calls it only while the status is DownloadInProgress, and compares the status afterwards.
void UpdateManager::Impl::OnDownloadState(const std::string& sku, ProductInfo& product, int state)
{
    switch (state) {
    // The status stays DownloadInProgress, and the next step asks again.
    case static_cast<int>(DownloadState::Idle):
        break;
    case static_cast<int>(DownloadState::Downloading): {
        DownloadProgressEvent event;
        event.sku = sku;
        event.progress = product.downloader->GetProgress();
        event.complete = false;
        EventSource<DownloadProgressEvent>::Notify(event);
        break;
    }
    case static_cast<int>(DownloadState::Verified): {
        // The confirm file is what marks the installer as complete: without it
        // the download cannot count as verified. A virus scanner may hold the
        // new installer (or the confirm file) for a while: this step runs on
        // the message thread, so it only looks briefly each time, keeps the
        // status and looks again on the next step, up to the sharing limit.
        Installer::HeldFile held;
        if (!product.installer.WriteConfirmFile(product.downloader->GetComputedChecksum(),
                                                product.downloader->GetComputedSha256(), &held)) {
            const auto now = std::chrono::steady_clock::now();
            if (!held.file.empty()) {
                // emplace does nothing when the SKU already has an entry, so first stays the time
                // of the first failed try. Example: a try at 0 ms stores the time; one 250 ms
                // later gets the stored time back and has waited 250 ms.
                const auto first = heldConfirms.emplace(sku, now).first->second;
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - first);
                if (waited < DefaultSharingRetryPolicy().limit) {
                    // True for the try that made the entry, which keeps the wait from being logged
                    // at every step.
                    if (waited.count() == 0)
                        UM_LOG(app, info) << QuotedPath(held.file) << " is held by another program (" << held.error
                                          << "); waiting for it";
                    break;
                }
                UM_LOG(app, error) << "Gave up waiting for " << QuotedPath(held.file) << " after "
                                   << waited.count() << " ms: it is held by another program (" << held.error
                                   << ")";
            }
            // Reached when the wait is over its limit and when the write failed for a reason other
            // than a held file. The entry must go, or a later download of this SKU would count its
            // waiting time from this one.
            heldConfirms.erase(sku);
            UM_LOG(app, error) << "Could not write the confirm file "
                               << QuotedPath(product.installer.GetConfirmFilePath()) << " for " << product.name
                               << " (" << sku << ")";
            product.installer.SetStatus(ProductStatus::DownloadFailed);
            break;
        }
        heldConfirms.erase(sku);
        // Set before the event, so that a listener told of the completion already finds the
        // installer available.
        product.installer.SetStatus(ProductStatus::InstallerAvailable);
        DownloadProgressEvent event;
        event.sku = sku;
        event.progress = 1.0;
        event.complete = true;
        EventSource<DownloadProgressEvent>::Notify(event);
        // The server may have announced another URL during the download, which ComputeStatus did
        // not pass on to the installer. The refresh can do so now, but only because the status
        // above is no longer DownloadInProgress.
        if (product.url != product.installer.GetUrl())
            RefreshProduct(sku);
        break;
    }
    case static_cast<int>(DownloadState::Failed):
        product.installer.SetStatus(ProductStatus::DownloadFailed);
        break;
    // A paused download can be taken up again by LaunchDownload or LaunchPendingDownloads, without
    // the discard that a failed one gets.
    default: // Stopped, and the unused value 3
        product.installer.SetStatus(ProductStatus::DownloadPaused);
        break;
    }
}

void UpdateManager::Impl::RecordInstalledVersion(const std::string& sku, const ProductInfo& product)
{
    // Only a verified release is remembered: an unsigned version could
    // otherwise block every genuine release below it.
    if (!verifier.HasKeys() || product.latestVersion.empty())
        return;
    // Called by whichever sees the success first: the periodic step, or the
    // processing of the install thread's result (by then a listener may have
    // discarded the installer, and with it the status). Written once.
    std::string& recorded = recordedInstalls[sku];
    // recorded changes only when Record succeeds, so a failed write is tried again on the next
    // call. Example: for version 2.1.0 the first call finds an empty string and writes; later
    // calls find 2.1.0 and do nothing.
    if (recorded != product.latestVersion && installedVersions->Record(sku, product.latestVersion))
        recorded = product.latestVersion;
}

bool UpdateManager::Impl::SubmitInstall(const std::string& sku, ProductInfo& product)
{
    // Every install, however it was asked for (LaunchInstall,
    // LaunchPendingDownloads), is submitted here, and its job is built here
    // from the manager's settings: the installer must be the release announced
    // for this product (size and digests), signed by the pinned publisher,
    // and the release must still pass its check (it may have expired since it
    // was read). The silent flag is the one LaunchInstall stored.
    const ReleaseVerdict verdict = CheckRelease(product);
    // The caller sets the status to Error; the reason stays in releaseChecks.
    if (!verdict.Passed()) {
        RefuseRelease<install>(sku, verdict);
        return false;
    }
    // These values must be in place before Job() is called below, because the job is made from the
    // installer. They are taken from the record again, as ComputeStatus leaves a pending
    // installer's values alone.
    product.installer.SetExpected(product.checksum, product.size, SignedSha256(product));
    product.installer.SetPublisher(installerPublisher);
    product.installer.SetStatus(ProductStatus::InstallInProgress);
    // Counted up even if the queue then refuses the job, so a number is not used twice and a
    // result cannot be matched to the wrong install.
    const uint64_t ticket = nextTicket++;
    if (!CSingleton<InstallThread>::Instance()->Submit(product.installer.Job(), ticket, installResults)) {
        UM_LOG(install, error) << "Could not queue the installer of " << product.name << " (" << sku
                               << "): the install queue is full";
        return false;
    }
    // The entry ties the ticket to its product. It may follow the submission, even if the
    // installer ends at once, because results are looked up only by later calls to
    // TakeInstallOutcome and ProcessInstallResults. The path is kept for their messages, since the
    // record may be gone by then.
    submittedInstalls.emplace(ticket, SubmittedInstall{sku, product.installer.GetInstallerPath()});
    return true;
}

// Peek leaves the result where it is, so ProcessInstallResults can still take it and refresh the
// product. Without a result yet, the status stays InstallInProgress.
void UpdateManager::Impl::TakeInstallOutcome(const std::string& sku, ProductInfo& product)
{
    ProductStatus outcome = ProductStatus::InstallInProgress;
    for (const auto& [ticket, install] : submittedInstalls) {
        if (install.sku == sku && installResults->Peek(ticket, outcome))
            product.installer.SetStatus(outcome);
    }
}

// An entry lives until ProcessInstallResults takes its result, which can be later than the change
// of status. RefreshAllProducts relies on this to keep the record until then.
bool UpdateManager::Impl::InstallSubmitted(const std::string& sku) const
{
    for (const auto& entry : submittedInstalls) {
        if (entry.second.sku == sku)
            return true;
    }
    return false;
}

// Handles at most one result per call; others wait for the next call. The result is matched by its
// ticket, shown in the status, remembered if it was a success, announced, and followed by a
// refresh.
void UpdateManager::Impl::ProcessInstallResults()
{
    // Made here on first use, as by a submission.
    CSingleton<InstallThread>::Instance();
    InstallResult result;
    if (!installResults->Take(result))
        return;
    const auto submitted = submittedInstalls.find(result.ticket);
    if (submitted == submittedInstalls.end())
        return;
    // A copy, because the erase below destroys the entry while its SKU and path are still needed.
    const SubmittedInstall install = submitted->second;
    submittedInstalls.erase(submitted);
    const auto found = products.find(install.sku);
    if (found == products.end()) {
        UM_LOG(install, error) << "Could not find product information for " << QuotedPath(install.installerPath)
                               << " to process completed installer";
        return;
    }
    ProductInfo& product = found->second;
    product.installer.SetStatus(result.status);
    UM_LOG(install, info) << "Installation of " << product.name << " (" << QuotedPath(install.installerPath) << ")"
                          << " complete with status " << StatusName(result.status);
    // Before the refresh, which may replace latestVersion. Example: 2.1 was installed and the
    // server now announces 2.2; recorded after the refresh, 2.2 would be remembered without having
    // been installed.
    if (result.status == ProductStatus::InstallComplete)
        RecordInstalledVersion(install.sku, product);
    EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{install.sku});
    // Comes last: ComputeStatus held back the installer's new URL and digests during the run, and
    // the scan now finds the version that is really installed.
    RefreshProduct(install.sku);
}

} // namespace UpdateManager
} // namespace Telvora
