/*
 * Returns true without changing how libraries are looked up.
 */
#include "common/LibrarySearch.h"

namespace Telvora {

bool HardenLibrarySearch() { return true; }

} // namespace Telvora
