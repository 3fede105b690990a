// Stands in for an installer or a product in end-to-end runs: appends one line
// to the file named by RECORD_ARGS_FILE with its arguments, each in brackets so
// that blanks and quotes show, and exits with RECORD_ARGS_EXIT (0 when unset).
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char* argv[])
{
    const char* record = std::getenv("RECORD_ARGS_FILE");
    if (record != nullptr) {
        std::ofstream out(record, std::ios::app | std::ios::binary);
        out << "run:";
        for (int i = 1; i < argc; ++i)
            out << " [" << argv[i] << "]";
        out << "\n";
    }
    const char* code = std::getenv("RECORD_ARGS_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
