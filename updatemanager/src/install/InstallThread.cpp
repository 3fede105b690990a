#include "install/InstallThread.h"

#include <chrono>

#include "UpdateManagerLog.h"
#include "common/PathText.h"

namespace Telvora {
namespace UpdateManager {

InstallThread::InstallThread()
{
    UM_LOG(install, info) << "Request for installer thread to start";
    // Started last, once both queues exist.
    thread = std::thread(&InstallThread::Run, this);
}

InstallThread::~InstallThread()
{
    stopRequested.store(true);
    if (thread.joinable())
        thread.join();
    UM_LOG(install, info) << "Exit installer thread";
}

bool InstallThread::Submit(Installer* installer)
{
    return installer != nullptr && requests.Push(installer);
}

bool InstallThread::HasCompletedInstall() const
{
    return !completions.Empty();
}

Installer* InstallThread::PopCompletedInstall()
{
    Installer* installer = nullptr;
    completions.Pop(installer);
    return installer;
}

void InstallThread::Run()
{
    UM_LOG(install, info) << "Start install thread";
    while (!stopRequested.load()) {
        Installer* installer = nullptr;
        while (requests.Pop(installer)) {
            if (installer == nullptr)
                continue;
            UM_LOG(install, info) << "run " << QuotedPath(installer->GetInstallerPath());
            installer->Run();
            // A lost report would leave its product "install in progress" for
            // good: wait for the update manager to make room instead.
            while (!completions.Push(installer) && !stopRequested.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace UpdateManager
} // namespace Telvora
