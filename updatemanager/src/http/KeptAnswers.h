#pragma once
// The last resources answer taken for each product, kept in the user's state
// with the validators it came with, so that the next request can be
// conditional: an unchanged answer then costs the server a 304 and no body.
// A kept answer is only ever used again on the server's word (a 304); it is
// checked again as if it had just arrived.
#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "http/HttpValidators.h"

namespace Telvora {
namespace UpdateManager {

struct KeptAnswer
{
    std::string text; // the answer's body as the server sent it
    HttpValidators validators;
};

class KeptAnswers
{
public:
    // The user's state folder of the updater (GetStateFolder); empty when the
    // user has none, and then nothing is kept.
    static boost::filesystem::path DefaultFolder();

    explicit KeptAnswers(boost::filesystem::path folder = DefaultFolder());

    // The answer kept for `sku`; none when nothing is kept, when the SKU is not
    // a plain file name, or when the file is not ours or damaged.
    std::optional<KeptAnswer> Load(const std::string& sku) const;
    // Keeps `answer` for `sku` in place of the kept one (replaced at once).
    // Nothing is kept without validators. False, with a warning record, when
    // it is not written.
    bool Keep(const std::string& sku, const KeptAnswer& answer) const;
    // Removes what is kept for `sku`: the next request is not conditional.
    void Forget(const std::string& sku) const;

    // "answer-<sku>.txt" in the folder; empty when there is no folder or the
    // SKU is not a plain file name.
    boost::filesystem::path FileOf(const std::string& sku) const;

private:
    boost::filesystem::path folder;
};

} // namespace UpdateManager
} // namespace Telvora
