// Stands for an installer or a relaunched product: writes the numbers of its
// open descriptors, blank-separated in rising order, to the file named by its
// last argument (through a descriptor of its own, opened after the listing).
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::set<long> open;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return 3;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != dirfd(folder))
            open.insert(fd);
    }
    closedir(folder);
    std::string list;
    for (const long fd : open)
        list += (list.empty() ? "" : " ") + std::to_string(fd);
    const std::string out = argv[argc - 1];
    {
        std::ofstream file(out + ".part");
        file << list << "\n";
    }
    return std::rename((out + ".part").c_str(), out.c_str()) == 0 ? 0 : 4;
}
