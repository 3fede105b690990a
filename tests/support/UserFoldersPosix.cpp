/*
 * Moves the user's folders by changing environment variables of the process. Saved holds one
 * ScopedEnv for each variable, so creating it applies the change and destroying it restores the
 * old values. The path methods only compute locations under home and create nothing.
 */
#include "support/UserFolders.h"

#include "support/TempDir.h"

namespace TestSupport {

struct ScopedUserFolders::Saved
{
    explicit Saved(const std::string& home)
        : homeEnv("HOME", home.c_str())
        , configEnv("XDG_CONFIG_HOME", nullptr)
        , cacheEnv("XDG_CACHE_HOME", nullptr)
        , stateEnv("XDG_STATE_HOME", nullptr)
    {
    }
    ScopedEnv homeEnv;
    ScopedEnv configEnv;
    ScopedEnv cacheEnv;
    ScopedEnv stateEnv;
};

ScopedUserFolders::ScopedUserFolders(const boost::filesystem::path& homeFolder)
    : home(homeFolder), saved(std::make_unique<Saved>(homeFolder.string()))
{
}

// Defaulted here, where Saved is complete, as unique_ptr requires.
ScopedUserFolders::~ScopedUserFolders() = default;

std::map<std::string, std::string> ScopedUserFolders::ChildEnvironment() const
{
    // These are the standard defaults below HOME, spelled out so that a child sees the same
    // folders as this process does with the variables unset.
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_STATE_HOME", (home / ".local" / "state").string()}};
}

boost::filesystem::path ScopedUserFolders::Staging(const std::string& sku) const
{
    return home / ".cache" / "telvora" / "updater" / sku;
}

boost::filesystem::path ScopedUserFolders::State() const { return home / ".local" / "state" / "telvora"; }

std::string ScopedUserFolders::UserPlaceholder() const { return "<user>"; }

boost::filesystem::path ScopedUserFolders::LogFolder() const
{
    return home / "updatemanager" / "logs";
}

} // namespace TestSupport
