#include "support/UserFolders.h"

#include "support/TempDir.h"

namespace TestSupport {

struct ScopedUserFolders::Saved
{
    explicit Saved(const std::string& home) : homeEnv("HOME", home.c_str()), configEnv("XDG_CONFIG_HOME", nullptr) {}
    ScopedEnv homeEnv;
    ScopedEnv configEnv;
};

ScopedUserFolders::ScopedUserFolders(const boost::filesystem::path& homeFolder)
    : home(homeFolder), saved(std::make_unique<Saved>(homeFolder.string()))
{
}

ScopedUserFolders::~ScopedUserFolders() = default;

std::map<std::string, std::string> ScopedUserFolders::ChildEnvironment() const
{
    return {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}};
}

std::string ScopedUserFolders::UserPlaceholder() const { return "<user>"; }

boost::filesystem::path ScopedUserFolders::LogFolder() const
{
    return home / "updatemanager" / "logs";
}

} // namespace TestSupport
