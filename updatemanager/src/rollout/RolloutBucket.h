#pragma once
// This installation's bucket for staged rollouts (rollout/Rollout.h), drawn at
// random once and kept in the user's state folder as "rollout-bucket.txt", so
// that a staged release reaches the same installations on every run.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <optional>

namespace Telvora {
namespace UpdateManager {

class RolloutBucket
{
public:
    // "rollout-bucket.txt" in the user's state folder; empty without one.
    static boost::filesystem::path DefaultFile();

    explicit RolloutBucket(boost::filesystem::path file = DefaultFile());

    // The kept bucket. The first call with none kept (or a damaged one, or
    // one not ours) draws a new one and keeps it. None when it cannot be
    // kept (one warning record): a bucket drawn anew on every run would, run
    // after run, put every installation inside any share.
    std::optional<uint64_t> Value();

private:
    std::optional<uint64_t> Load() const;
    bool Keep(uint64_t bucket) const;

    boost::filesystem::path file;
    std::optional<uint64_t> value;
    bool tried = false;
};

} // namespace UpdateManager
} // namespace Telvora
