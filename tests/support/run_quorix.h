// run_quorix.h: runs the built quorix in a directory of its own and captures all
// it says, for golden tests that compare stdout, stderr, exit status and files
// byte for byte. QUORIX_TEST_WRAPPER (for instance "valgrind -q
// --error-exitcode=99") is put in front of the command when set.
#pragma once

#include <string>
#include <vector>

namespace qtest {

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A fresh temporary directory, removed with everything in it on destruction.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const {
        return path + "/" + name;
    }
};

// Where a run's standard streams go. By default standard output and standard
// error are pipes captured into run_result, and standard input is /dev/null.
struct run_streams {
    std::string stdout_path;       // not empty: standard output into this file
    bool stderr_to_stdout = false; // standard error on standard output's descriptor (2>&1)
    std::vector<int> closed;       // descriptors closed before the exec (0<&- >&- 2>&-)
};

// Runs `quorix args...` with `cwd` as working directory and no standard input.
// When stdout_path is not empty, standard output goes to that file instead.
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdout_path = "");
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const run_streams& streams);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_text(const std::string& path, const std::string& text);
// Names of the entries of `dir`, sorted, without . and ..
std::vector<std::string> list_dir(const std::string& dir);

// The usage text as it reads with the given -w, -n and -e defaults (and 0 for -t
// and -u), written out from its lines.
std::string usage_text(const std::string& w, const std::string& n, const std::string& e);

// The folder of real sample files, or "" when it is absent.
std::string samples_dir();

} // namespace qtest
