#include "common/Authenticode.h"

namespace Telvora {

PublisherCheck CheckPublisher(const std::string&, const std::string& publisher)
{
    // Refused rather than waved through: whoever pinned a publisher relies on
    // the check, and nothing here can make it.
    return PublisherCheck{false, "its publisher cannot be checked on this system (Authenticode is checked on Windows "
                                 "only), and the publisher \"" + publisher + "\" is required"};
}

} // namespace Telvora
