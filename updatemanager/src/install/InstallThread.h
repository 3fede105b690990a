#pragma once
// The process-wide worker that runs installers one at a time. The update
// manager submits installers and polls for finished ones from its own thread;
// the worker looks for new requests every 500 ms.
#include <atomic>
#include <thread>

#include "common/Singleton.h"
#include "install/Installer.h"
#include "install/SpscRing.h"

namespace Telvora {
namespace UpdateManager {

class InstallThread : public CSingleton<InstallThread>
{
public:
    // Stops the worker after the running installer (if any) and joins it.
    ~InstallThread() override;

    // Queues an installer to run. Returns false, queueing nothing, for null and
    // when 32 requests already wait. The installer is not owned and must stay at
    // its address until it comes back from PopCompletedInstall. Only one thread
    // may submit.
    bool Submit(Installer* installer);

    // Whether a run installer waits to be taken. Same thread as PopCompletedInstall.
    bool HasCompletedInstall() const;
    // The oldest run installer, or null when there is none.
    Installer* PopCompletedInstall();

private:
    friend class CSingleton<InstallThread>;
    InstallThread();

    void Run();

    using Queue = SpscRing<Installer*, 33>;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    Queue requests;    // update manager -> worker
    Queue completions; // worker -> update manager
};

} // namespace UpdateManager
} // namespace Telvora
