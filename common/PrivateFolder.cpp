/*
 * Walks an OwnFolder part by part below its base, either making and checking each folder or only
 * checking it. The platform's PrivateFolderSteps handle one folder at a time; the order is kept
 * here, so a folder is checked before anything is made inside it. The first result other than
 * Ready ends the walk.
 */
#include "common/PrivateFolder.h"

#include "PrivateFolderSteps.h"
#include "common/QuotedPath.h"

namespace Telvora {

using namespace PrivateFolderSteps;

FolderState MakePrivateFolder(const OwnFolder& folder, std::string& problem)
{
    if (MakeUserFolders(folder.base, problem) != FolderState::Ready)
        return FolderState::Failed;
    OwnFolder made{folder.base, {}};
    for (const std::string& part : folder.own) {
        made.own.push_back(part);
        const std::string own = made.Path();
        if (!MakeOwnFolder(own, problem))
            return FolderState::Failed;
        const FolderState state = CheckOwnFolder(own, problem);
        // The check sets no text for Missing, and callers of MakePrivateFolder get Failed instead.
        if (state == FolderState::Missing) {
            problem = QuotedPath(own) + " cannot be made";
            return FolderState::Failed;
        }
        if (state != FolderState::Ready)
            return state;
    }
    return FolderState::Ready;
}

FolderState CheckPrivateFolder(const OwnFolder& folder, std::string& problem)
{
    OwnFolder checked{folder.base, {}};
    for (const std::string& part : folder.own) {
        checked.own.push_back(part);
        const FolderState state = CheckOwnFolder(checked.Path(), problem);
        if (state != FolderState::Ready)
            return state;
    }
    return FolderState::Ready;
}

} // namespace Telvora
