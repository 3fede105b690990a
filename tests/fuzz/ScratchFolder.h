#pragma once
// A fuzz target's own folder for the files it writes. mkdtemp makes a new
// folder only its owner can enter, so no file or link planted beforehand in
// the shared temporary folder is ever written through; the folder goes with
// the object (at exit, for a static one).
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <stdexcept>
#include <stdlib.h>
#include <string>

class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string name = (boost::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(&name[0]) == nullptr)
            throw std::runtime_error("cannot make a temporary folder " + name);
        path = name;
    }
    ~ScratchFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const boost::filesystem::path& Path() const { return path; }

private:
    boost::filesystem::path path;
};
