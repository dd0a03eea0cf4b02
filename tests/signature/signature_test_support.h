#pragma once

// Programs the signature tests run: the stand-ins of the local services, the
// command-line client, openssl as an independent judge, and the script that
// makes the test identities.

#include "http_test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ardvion::signature::test_support {

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout
    std::string errors;  // stderr
};

// Runs a program to its end (killed after 60 s).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// A program that prints "listening on 127.0.0.1:PORT" once it serves; stopped
// (by its process id) at Stop() or destruction.
class ListeningProgram {
public:
    ListeningProgram(const std::string& program, const std::vector<std::string>& args);
    ~ListeningProgram();
    ListeningProgram(const ListeningProgram&) = delete;
    ListeningProgram& operator=(const ListeningProgram&) = delete;

    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    void Stop();

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

using TempFolder = service::test_support::TempDir;

// The test identities (scripts/make-test-identities) in `folder`.
void MakeTestIdentities(const std::filesystem::path& folder);
// One set of them for the whole test program, made on first use.
const std::filesystem::path& SharedTestIdentities();
// Their key containers and personal store (the data folder's "ardvion").
std::filesystem::path SharedKeyStore();

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace ardvion::signature::test_support
