// The Windows stand-in for the tests' shell-script installers. Windows runs no
// "#!/bin/sh" file, so the test installer is this program with the script
// appended after its image (Windows ignores bytes past the last section; the
// script is part of the file's checksum like any installer content). At start
// it reads its own file, finds the script after the marker and carries out the
// few shell statements the tests' installers use:
//   for a in "$@"; do printf 'FORMAT' "$a" [>> FILE]; done [> FILE]
//   echo [WORDS] [>> FILE]     touch FILE     sleep SECONDS     exit CODE
//   kill -KILL $$ | kill -TERM $$      (ends abnormally: a non-zero exit code)
//   i=0; while [ ! -e FILE ] && [ $i -lt N ]; do sleep 0.1; ...; done
// "$0" is the program's own path, "$a" the loop's argument. Any other statement
// ends the program with code 99 and a message, so that a test never passes on
// a statement that was skipped. Without an appended script it exits with 98.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string OwnPath(const char* argv0)
{
#ifdef _WIN32
    char path[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (length > 0 && length < sizeof(path))
        return std::string(path, length);
#endif
    return argv0;
}

// The statements of a script, split at line ends and ";" outside quotes;
// comments dropped.
std::vector<std::string> Statements(const std::string& script)
{
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    bool comment = false;
    for (const char c : script) {
        if (comment) {
            if (c == '\n')
                comment = false;
            else
                continue;
        }
        if (quote != 0) {
            current += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == '#' && (current.empty() || current.back() == ' ' || current.back() == '\t')) {
            comment = true;
        } else if (c == '\n' || c == ';') {
            statements.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    statements.push_back(current);
    return statements;
}

struct Command
{
    std::vector<std::string> words;
    std::string target; // of a redirection, "" without one
    bool append = false;
};

// Splits one statement into words, quotes removed and "$NAME" replaced from
// `variables` (not inside single quotes); ">" and ">>" take the next word.
Command Parse(const std::string& statement, const std::map<std::string, std::string>& variables)
{
    Command command;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    size_t i = 0;
    auto finish = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    while (i < statement.size()) {
        const char c = statement[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            ++i;
        } else if (c == '$' && i + 1 < statement.size()) {
            size_t end = i + 1;
            if (statement[end] == '$' || statement[end] == '@' || statement[end] == '0')
                ++end;
            else
                while (end < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[end])) != 0))
                    ++end;
            const auto found = variables.find(statement.substr(i + 1, end - i - 1));
            word += found != variables.end() ? found->second : statement.substr(i, end - i);
            inWord = true;
            i = end;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            finish();
            ++i;
        } else if (c == '>') {
            finish();
            const bool twice = i + 1 < statement.size() && statement[i + 1] == '>';
            words.push_back(twice ? ">>" : ">");
            i += twice ? 2 : 1;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    finish();
    for (size_t w = 0; w < words.size(); ++w) {
        if ((words[w] == ">" || words[w] == ">>") && w + 1 < words.size()) {
            command.append = words[w] == ">>";
            command.target = words[w + 1];
            ++w;
        } else {
            command.words.push_back(words[w]);
        }
    }
    return command;
}

void Output(const Command& command, const std::string& text, std::string* loopOutput)
{
    if (!command.target.empty()) {
        std::ofstream out(command.target, command.append ? std::ios::app | std::ios::binary : std::ios::binary);
        out << text;
    } else if (loopOutput != nullptr) {
        *loopOutput += text;
    } else {
        std::fputs(text.c_str(), stdout);
    }
}

std::string Printf(const std::string& format, const std::string& argument)
{
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            text += argument;
            ++i;
        } else if (format[i] == '\\' && i + 1 < format.size() && format[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

[[noreturn]] void Unsupported(const std::string& statement)
{
    std::fprintf(stderr, "script_installer_probe: unsupported statement: %s\n", statement.c_str());
    std::exit(99);
}

[[noreturn]] void EndAbnormally(int code)
{
    std::fflush(nullptr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    std::_Exit(code);
}

// Carries out one simple statement; true when it ends the program with `exit`.
bool Run(const Command& command, const std::string& statement, std::string* loopOutput, int& exitCode)
{
    const std::vector<std::string>& w = command.words;
    if (w.empty())
        return false;
    if (w[0] == "exit") {
        exitCode = w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
        return true;
    }
    if (w[0] == "echo") {
        std::string text;
        for (size_t i = 1; i < w.size(); ++i)
            text += (i == 1 ? "" : " ") + w[i];
        Output(command, text + "\n", loopOutput);
    } else if (w[0] == "printf" && w.size() >= 2) {
        Output(command, Printf(w[1], w.size() > 2 ? w[2] : ""), loopOutput);
    } else if (w[0] == "touch" && w.size() == 2) {
        std::ofstream(w[1], std::ios::app | std::ios::binary);
    } else if (w[0] == "sleep" && w.size() == 2) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(w[1].c_str())));
    } else if (w[0] == "kill" && w.size() == 3) {
        EndAbnormally(w[1] == "-KILL" ? 137 : 143);
    } else if (w[0].find('=') != std::string::npos) {
        // A shell variable of a loop counter: the loops below count for themselves.
    } else {
        Unsupported(statement);
    }
    return false;
}

// Finds the statement "done" (possibly with a redirection) from `from` on.
size_t FindDone(const std::vector<std::string>& statements, size_t from,
                const std::map<std::string, std::string>& variables)
{
    for (size_t i = from; i < statements.size(); ++i) {
        const Command command = Parse(statements[i], variables);
        if (!command.words.empty() && command.words[0] == "done")
            return i;
    }
    Unsupported(statements[from - 1] + " (no done)");
}

int RunScript(const std::string& script, const std::string& self, const std::vector<std::string>& arguments)
{
    std::map<std::string, std::string> variables{{"0", self}, {"$", std::to_string(0)}};
    const std::vector<std::string> statements = Statements(script);
    int exitCode = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        const Command command = Parse(statements[i], variables);
        const std::vector<std::string>& w = command.words;
        if (!w.empty() && w[0] == "for") {
            // for a in "$@"; do BODY; done [> FILE]
            if (w.size() < 3 || w[2] != "in")
                Unsupported(statements[i]);
            const size_t done = FindDone(statements, i + 1, variables);
            std::string loopOutput;
            for (const std::string& argument : arguments) {
                variables[w[1]] = argument;
                for (size_t b = i + 1; b < done; ++b) {
                    Command body = Parse(statements[b], variables);
                    if (!body.words.empty() && body.words[0] == "do")
                        body.words.erase(body.words.begin());
                    if (Run(body, statements[b], &loopOutput, exitCode))
                        return exitCode;
                }
            }
            const Command end = Parse(statements[done], variables);
            Output(end, loopOutput, nullptr);
            i = done;
        } else if (!w.empty() && w[0] == "while") {
            // while [ ! -e FILE ] && [ $i -lt N ]; do sleep 0.1; ...; done: waits
            // at most N tenths of a second for FILE.
            size_t e = 0;
            while (e < w.size() && w[e] != "-e")
                ++e;
            size_t lt = 0;
            while (lt < w.size() && w[lt] != "-lt")
                ++lt;
            if (e + 1 >= w.size() || lt + 1 >= w.size())
                Unsupported(statements[i]);
            const std::string file = w[e + 1];
            const int tenths = std::atoi(w[lt + 1].c_str());
            for (int t = 0; t < tenths && !std::ifstream(file).good(); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            i = FindDone(statements, i + 1, variables);
        } else if (Run(command, statements[i], nullptr, exitCode)) {
            return exitCode;
        }
    }
    return exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string self = OwnPath(argv[0]);
    std::ifstream in(self, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Put together at run time, so that the program's own data never holds it.
    const std::string marker = std::string("\n#telvora-test") + "-installer-script\n";
    const size_t at = image.rfind(marker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "script_installer_probe: no script appended to %s\n", self.c_str());
        return 98;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunScript(image.substr(at + marker.size()), self, arguments);
}
