/*
 * Joins a base folder and the names below it into one path, and derives subfolders as changed
 * copies.
 */
#include "common/KnownFolders.h"

namespace Telvora {

std::string OwnFolder::Path() const
{
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    std::string path = base;
    for (const std::string& part : own) {
        // Avoids a doubled separator: "/" and "telvora" give "/telvora".
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path.push_back(separator);
        path += part;
    }
    return path;
}

OwnFolder OwnFolder::Child(const std::string& name) const
{
    OwnFolder child = *this;
    child.own.push_back(name);
    return child;
}

} // namespace Telvora
