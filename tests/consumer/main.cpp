// Uses the installed library as an application would: builds an update
// manager (which starts its log in the profile folder), listens to it and
// names a status. Prints what it found, for the test stage to check.
#include <iostream>

#include "UpdateManager.h"

namespace {

class ProductListener : public Telvora::IEventListener<Telvora::UpdateManager::ProductChangedEvent>
{
public:
    void OnEvent(const Telvora::UpdateManager::ProductChangedEvent& event) override
    {
        std::cout << "changed: " << event.sku << "\n";
    }
};

} // namespace

int main()
{
    namespace UM = Telvora::UpdateManager;
    // No scanner definitions; nothing is asked of the server before a refresh.
    UM::UpdateManager manager("", "http://127.0.0.1:9");
    ProductListener listener;
    manager.AddListener(&listener);
    manager.RemoveListener(&listener);
    std::cout << "status: " << UM::StatusName(UM::ProductStatus::UpToDate) << "\n";
    std::cout << "release check: " << UM::ReleaseCheckName(manager.GetReleaseCheck("demo")) << "\n";
    std::cout << "log folder: " << UM::GetLogFolder().string() << "\n";
    return 0;
}
